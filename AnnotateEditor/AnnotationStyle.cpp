/*
 * Supplies display names for the annotation style enums and converts counter numbers to text and
 * back. For counters, label and number are the two directions: label raises its input to at least
 * 1 and hands it to alpha or roman, while number trims the text, tries it as a decimal, then reads
 * it as letters or a Roman numeral. The helpers work in upper case, so these two entry points do
 * the case conversion. The counter functions keep no state between calls.
 */
#include "AnnotateEditor/AnnotationStyle.h"

#include "Localization/L10n.h"

namespace pelmot {

QString title(ArrowStyle style)
{
    switch (style) {
    case ArrowStyle::tapered: return L("Tapered");
    case ArrowStyle::lineHead: return L("Line with Head");
    case ArrowStyle::openHead: return L("Open Head");
    case ArrowStyle::doubleHeaded: return L("Double-Headed");
    }
    // Reached only when the value matches no enumerator; the result is then a null string.
    return {};
}

QString title(TextStyle style)
{
    switch (style) {
    case TextStyle::outline: return L("Outline");
    case TextStyle::label: return L("Label");
    case TextStyle::plain: return L("Plain");
    }
    return {};
}

QString title(SpotlightShape shape)
{
    return shape == SpotlightShape::ellipse ? L("Ellipse") : L("Rectangle");
}

QString title(CounterStyle style)
{
    switch (style) {
    case CounterStyle::numeric: return QStringLiteral("1, 2, 3");
    case CounterStyle::upperAlpha: return QStringLiteral("A, B, C");
    case CounterStyle::lowerAlpha: return QStringLiteral("a, b, c");
    case CounterStyle::roman: return QStringLiteral("i, ii, iii");
    }
    return {};
}

QString title(HighlighterShape shape)
{
    return shape == HighlighterShape::freehand ? L("Freehand") : L("Rectangle");
}

QString title(ObscureStyle style) { return style == ObscureStyle::blur ? L("Blur") : L("Pixelate"); }

namespace CounterStyles {

namespace {

struct RomanPair {
    int value;
    const char* numeral;
};
// Must stay in descending order with the subtractive pairs in place, since roman takes the first
// entry that fits: 4 has to meet IV before I.
constexpr RomanPair romanTable[] = {
    {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
    {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"},
};

int romanLetterValue(QChar c)
{
    switch (c.unicode()) {
    case 'I': return 1;
    case 'V': return 5;
    case 'X': return 10;
    case 'L': return 50;
    case 'C': return 100;
    case 'D': return 500;
    case 'M': return 1000;
    default: return 0;
    }
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// An optional sign and ASCII digits within the 64-bit range, as the platform's integer reading.
std::optional<long long> parseDecimal(const QString& text)
{
    int i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    unsigned long long magnitude = 0;
    // The magnitude of the lowest 64-bit value, one more than the highest positive one, so only a
    // negative number may reach it.
    constexpr unsigned long long limit = 9'223'372'036'854'775'808ULL;
    for (; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < '0' || u > '9')
            return std::nullopt;
        // Checked before the step, which would otherwise wrap round for a long enough text.
        if (magnitude > (limit - (u - '0')) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + (u - '0');
    }
    if (!negative && magnitude == limit)
        return std::nullopt;
    // Negating while still unsigned keeps the lowest value in range, where negating it as a signed
    // number would overflow.
    return negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
}

// Letters stop being read once the value passes this, which keeps base 26 far from overflow:
// six letters reach at most 26,000,000.
constexpr long long lastLetterBase = 999'999;

} // namespace

// Base 26 without a zero digit, so 26 is Z and 27 is AA. Subtracting 1 before each division does
// this: 28 gives k = 27, letter B, then n = 1 gives A, making AB. Numbers below 1 give an empty
// string.
QString alpha(long long number)
{
    QString text;
    long long n = number;
    long long k = 0;
    if (n < 1)
        return text;
    do {
        k = n - 1;
        text.prepend(QChar(u'A' + static_cast<char16_t>(k % 26)));
        n = k / 26;
    } while (k >= 26);
    return text;
}

// Numbers above 3999 come back as decimal digits, which number can still read; those below 1 give
// an empty string.
QString roman(long long number)
{
    if (number > 3999)
        return QString::number(number);
    QString text;
    long long rest = number;
    for (const RomanPair& pair : romanTable) {
        while (rest >= pair.value) {
            text += QLatin1String(pair.numeral);
            rest -= pair.value;
        }
    }
    return text;
}

std::optional<int> parseRoman(const QString& upperText)
{
    // A canonical numeral is at most 15 letters, so longer runs are refused before they add up.
    if (upperText.size() > 15)
        return std::nullopt;
    int total = 0;
    int largest = 0;
    // Read from the right, a letter smaller than the largest seen so far is subtracted: XIV is 5 -
    // 1 + 10 = 14.
    for (qsizetype i = upperText.size() - 1; i >= 0; --i) {
        const int value = romanLetterValue(upperText[i]);
        if (value == 0)
            return std::nullopt;
        total += value < largest ? -value : value;
        largest = std::max(largest, value);
    }
    // Converting back refuses spellings that merely add up: IIII sums to 4, but roman(4) is IV.
    if (total < 1 || roman(total) != upperText)
        return std::nullopt;
    return total;
}

QString label(CounterStyle style, long long number)
{
    const long long n = number < 1 ? 1 : number;
    switch (style) {
    case CounterStyle::numeric: return QString::number(n);
    case CounterStyle::upperAlpha: return alpha(n);
    case CounterStyle::lowerAlpha: return alpha(n).toLower();
    case CounterStyle::roman: return roman(n).toLower();
    }
    return QString::number(n);
}

std::optional<long long> number(CounterStyle style, const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Decimals are accepted whatever the style, so 12 means 12 even for Roman counters.
    if (const std::optional<long long> decimal = parseDecimal(trimmed)) {
        if (*decimal < 1)
            return std::nullopt;
        return decimal;
    }
    // Checked before upper-casing, so every character is A to Z when the arithmetic below turns it
    // into 1 to 26.
    if (!std::all_of(trimmed.begin(), trimmed.end(), isAsciiLetter))
        return std::nullopt;
    const QString upper = trimmed.toUpper();
    if (style == CounterStyle::roman)
        return parseRoman(upper);
    long long value = 0;
    for (QChar c : upper) {
        if (value > lastLetterBase)
            return std::nullopt;
        // Undoes alpha: AB is 1, then 1 * 26 + 2 = 28.
        value = value * 26 + (c.unicode() - u'A' + 1);
    }
    return value;
}

} // namespace CounterStyles

} // namespace pelmot
