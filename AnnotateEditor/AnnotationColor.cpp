/*
 * Converts mark colours between hex text, QColor and four double components, and supplies the
 * palette and the contrast choice. Text is trimmed, checked for length, read as one number and
 * split into bytes; the way back rounds each component to a byte. Components are stored unclamped,
 * so each conversion out limits them itself.
 */
#include "AnnotateEditor/AnnotationColor.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace pelmot {

namespace {

// A component's byte: non-positive (and NaN) is 0, anything above 1 is 255.
int componentByte(double component)
{
    // Negated so that NaN, for which every comparison is false, lands here too.
    if (!(component > 0))
        return 0;
    // Capping before scaling keeps huge values within int range for the cast. A component of 0.5
    // becomes 127.5 and rounds to 128.
    return static_cast<int>(std::round(std::min(component, 1.0) * 255));
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Reads the text as one unsigned base-16 number, admitting a leading "+", or a leading "-" when
// the number is zero, the way the platform's integer reading does.
std::optional<quint64> parseHexNumber(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : text) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        // Cannot overflow here: the caller passes at most 8 characters, which fit in 32 of the 64
        // bits.
        value = value * 16 + quint64(digit);
    }
    // "-00000" reads as 0, while "-00001" is refused.
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

AnnotationColor fromBytes(quint64 rgb, double alpha)
{
    return {double((rgb >> 16) & 0xFF) / 255, double((rgb >> 8) & 0xFF) / 255, double(rgb & 0xFF) / 255,
            alpha};
}

} // namespace

std::optional<AnnotationColor> AnnotationColor::fromHex(const QString& text)
{
    QStringView body(text);
    while (!body.isEmpty() && (body.front() == u' ' || body.front() == u'\t'))
        body = body.mid(1);
    while (!body.isEmpty() && (body.back() == u' ' || body.back() == u'\t'))
        body.chop(1);
    if (body.startsWith(u'#'))
        body = body.mid(1);
    // A sign counts towards the length, so "+FF950" passes as six characters and reads as
    // 0x0FF950.
    if (body.size() != 6 && body.size() != 8)
        return std::nullopt;
    const std::optional<quint64> value = parseHexNumber(body);
    if (!value)
        return std::nullopt;
    if (body.size() == 6)
        return fromBytes(*value, 1);
    // The last two digits are alpha: for "FF950080" the shift leaves 0xFF9500 and the low byte
    // 0x80 gives 128 / 255, about 0.5.
    return fromBytes(*value >> 8, double(*value & 0xFF) / 255);
}

AnnotationColor AnnotationColor::fromQColor(const QColor& color)
{
    QColor rgb = color.isValid() ? color.toRgb() : QColor();
    // This fallback is pure red, a different colour from `redColor()`.
    if (!rgb.isValid())
        return {1, 0, 0, 1};
    float r = 0, g = 0, b = 0, a = 1;
    rgb.getRgbF(&r, &g, &b, &a);
    return {r, g, b, a};
}

QString AnnotationColor::hex() const
{
    QString text = QStringLiteral("#%1%2%3")
                       .arg(componentByte(red), 2, 16, QLatin1Char('0'))
                       .arg(componentByte(green), 2, 16, QLatin1Char('0'))
                       .arg(componentByte(blue), 2, 16, QLatin1Char('0'));
    // A NaN alpha is treated as opaque rather than printed as a byte of nothing.
    if (alpha < 1)
        text += QStringLiteral("%1").arg(componentByte(alpha), 2, 16, QLatin1Char('0'));
    // Base-16 output has lowercase letters, so one spelling is settled here. An alpha just below
    // 1, such as 0.999, still adds its digits, as "FF".
    return text.toUpper();
}

QColor AnnotationColor::qColor() const
{
    // `std::clamp` would let NaN through, so non-finite values become 0 first. Infinity is
    // therefore 0 here but 255 in the hex text.
    const auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    return QColor::fromRgbF(float(unit(red)), float(unit(green)), float(unit(blue)), float(unit(alpha)));
}

double AnnotationColor::luminance() const { return 0.2126 * red + 0.7152 * green + 0.0722 * blue; }

AnnotationColor AnnotationColor::contrasting() const { return luminance() > 0.6 ? blackColor() : whiteColor(); }

const std::array<NamedColor, 10>& AnnotationColor::palette()
{
    static const std::array<NamedColor, 10> colors = [] {
        // The result is dereferenced unchecked, so each literal in the table must be valid hex.
        const auto hex = [](const char* text) { return *fromHex(QString::fromLatin1(text)); };
        return std::array<NamedColor, 10>{{
            {"Red", redColor()},
            {"Orange", hex("#FF9500")},
            {"Yellow", hex("#FFCC00")},
            {"Green", hex("#34C759")},
            {"Teal", hex("#30B0C7")},
            {"Blue", hex("#007AFF")},
            {"Purple", hex("#AF52DE")},
            {"Pink", hex("#FF2D55")},
            {"White", whiteColor()},
            {"Black", blackColor()},
        }};
    }();
    return colors;
}

std::size_t qHash(const AnnotationColor& color, std::size_t seed)
{
    // Covers the same four components that equality compares, so equal colours hash alike.
    return qHashMulti(seed, color.red, color.green, color.blue, color.alpha);
}

} // namespace pelmot
