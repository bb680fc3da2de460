/*
 * Builds the text by plain concatenation, looking up only the fallback for an empty detail.
 */
#include "Localization/ErrorDetail.h"

#include "Localization/L10n.h"

namespace pelmot {

QString withDetail(const QString& sentence, const QString& detail)
{
    return sentence + QStringLiteral(": ") + (detail.isEmpty() ? L("unknown error") : detail) + QLatin1Char('.');
}

} // namespace pelmot
