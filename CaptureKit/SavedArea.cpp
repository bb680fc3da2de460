#include "CaptureKit/SavedArea.h"

#include <cmath>

namespace pelmot {

namespace {
// Only hand-edited data can hold a side that is no 64-bit integer; it reads "?".
QString side(double value)
{
    const double rounded = roundHalfAwayFromZero(value);
    if (!std::isfinite(rounded) || std::abs(rounded) >= 9223372036854775808.0)
        return QStringLiteral("?");
    return QString::number(static_cast<qint64>(rounded));
}
} // namespace

QString SavedArea::sizeText() const { return side(rect.width()) + QStringLiteral(" \u00D7 ") + side(rect.height()); }

} // namespace pelmot
