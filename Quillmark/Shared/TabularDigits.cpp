/*
 * Compares the advance widths of the digits to find a font whose numbers keep their width, trying
 * the caller's font first and then substitute families in order. If no candidate passes, the
 * caller's font comes back unchanged.
 */
#include "Quillmark/Shared/TabularDigits.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QStringList>

namespace pelmot::TabularDigits {

bool hasTabularDigits(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (!qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(digit)), zero))
            return false;
    }
    return true;
}

QFont font(const QFont& base)
{
    if (hasTabularDigits(base))
        return base;
    // Families known for tabular digits, then the desktop's fixed-width font, whose digits are
    // one width by nature.
    QStringList families{QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans"), QStringLiteral("Liberation Sans"),
                         QStringLiteral("Cantarell")};
    families.append(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    for (const QString& family : families) {
        QFont candidate = base;
        candidate.setFamilies({family});
        // QFontInfo names the font really resolved. A family that is not installed gets a
        // substitute, whose name differs, so it is passed over.
        if (QFontInfo(candidate).family() == family && hasTabularDigits(candidate))
            return candidate;
    }
    return base;
}

} // namespace pelmot::TabularDigits
