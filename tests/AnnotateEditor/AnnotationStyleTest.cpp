// ctest-labels: unit
#include "AnnotateEditor/AnnotationColor.h"
#include "AnnotateEditor/AnnotationStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pelmot;

namespace {

// Pins the text forms of colours and counters and the limits of the style enumerations, mostly
// through tables that pair an input with the exact result. The colour tests run from components to
// hex text, from text to components, and then through both in turn, where rounding to bytes loses
// precision. The two counter tables are the halves of one mapping: numbers such as 28, 702, 3999
// and 26,000,000 appear in both, so a change to how labels are written has to be matched where
// they are read. The tests share no state and can run in any order.
TEST(AnnotationColorTest, HexTextPrintsClampedBytesAndAlphaOnlyBelowOne)
{
    // Components are clamped to 0...1 and then rounded to bytes, so 0.5 becomes 127.5 and prints
    // as 80, and 1.7 prints as FF. An alpha that clamps to 1 adds no digits, as with 1.2. In the
    // last case NaN red counts as 0 and infinite green as 1, while NaN alpha counts as opaque.
    const struct {
        AnnotationColor color;
        const char* hex;
    } cases[] = {
        {{1, 59.0 / 255, 48.0 / 255, 1}, "#FF3B30"},
        {{1, 59.0 / 255, 48.0 / 255, 0.5}, "#FF3B3080"},
        {{1.7, -0.2, 0, 1}, "#FF0000"},
        {{0, 0, 0, 1.2}, "#000000"},
        {{127.5 / 255, 0, 0, 1}, "#800000"},
        {{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0,
          std::numeric_limits<double>::quiet_NaN()},
         "#00FF00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.color.hex(), QString::fromLatin1(c.hex)) << c.hex;
}

TEST(AnnotationColorTest, HexTextReadsOnlySixOrEightDigits)
{
    const AnnotationColor red = AnnotationColor::redColor();
    // Lower case, a missing # and spaces or tabs around the text must all lead to the same colour.
    for (const char* text : {"#ff3b30", "FF3B30", " \t#FF3B30 \t"}) {
        ASSERT_TRUE(AnnotationColor::fromHex(QString::fromLatin1(text))) << text;
        EXPECT_EQ(*AnnotationColor::fromHex(QString::fromLatin1(text)), red) << text;
    }
    const auto translucent = AnnotationColor::fromHex(QStringLiteral("#FF3B3080"));
    ASSERT_TRUE(translucent);
    // 80 in hex is 128, so a half-transparent colour written as text comes back at about 0.502,
    // not 0.5.
    EXPECT_DOUBLE_EQ(translucent->alpha, 128.0 / 255);
    EXPECT_DOUBLE_EQ(translucent->red, 1);

    // A newline is not trimmed as spaces and tabs are. "-12345" has the right length but reads as
    // a negative number, which is refused; "-00000" below passes because its value is zero.
    for (const char* text : {"#FFF", "#FF3B30A", "##FF3B30", "FF3B3G", "#FF3B30\n", "", "#", "-12345", "+"})
        EXPECT_FALSE(AnnotationColor::fromHex(QString::fromLatin1(text))) << text;
    // The integer reading admits a sign in front of the digits.
    EXPECT_EQ(AnnotationColor::fromHex(QStringLiteral("-00000")), (AnnotationColor{0, 0, 0, 1}));
    // The sign takes one of the six places, which leaves five digits and the value 0x0FFFFF;
    // printing pads it back to six.
    EXPECT_EQ(AnnotationColor::fromHex(QStringLiteral("+FFFFF"))->hex(), QStringLiteral("#0FFFFF"));
}

TEST(AnnotationColorTest, HexRoundTripKeepsComponentsToTheNearestByte)
{
    // 0.51 * 255 is 130.05 and comes back as 130 / 255, while 0.999 * 255 is 254.745 and comes
    // back as a full 1. Components are therefore compared with their rounded value, not with the
    // original.
    const AnnotationColor original{0.2, 0.51, 0.999, 0.3};
    const AnnotationColor back = *AnnotationColor::fromHex(original.hex());
    EXPECT_DOUBLE_EQ(back.red, std::round(0.2 * 255) / 255);
    EXPECT_DOUBLE_EQ(back.green, std::round(0.51 * 255) / 255);
    EXPECT_DOUBLE_EQ(back.blue, 1);
    EXPECT_DOUBLE_EQ(back.alpha, std::round(0.3 * 255) / 255);
}

TEST(AnnotationColorTest, ContrastingColourIsOpaqueBlackOnLightColours)
{
    // Dereferences the result unchecked, so pass it valid hex text.
    const auto hex = [](const char* text) { return *AnnotationColor::fromHex(QString::fromLatin1(text)); };
    EXPECT_EQ(hex("#FFCC00").contrasting(), AnnotationColor::blackColor());
    EXPECT_EQ(hex("#007AFF").contrasting(), AnnotationColor::whiteColor());
    // The alpha of the input does not carry over: half-transparent yellow still gets opaque black.
    EXPECT_EQ(hex("#FFCC0080").contrasting(), AnnotationColor::blackColor());
    // Exactly 0.6 is not light enough.
    EXPECT_EQ((AnnotationColor{0.6, 0.6, 0.6, 1}).contrasting(), AnnotationColor::whiteColor());
}

TEST(AnnotationColorTest, PaletteListsTenNamedSwatchesStartingWithTheDefaultRed)
{
    // Swatches are checked by position, so inserting or reordering entries breaks these lines even
    // if the colours stay the same.
    const auto& palette = AnnotationColor::palette();
    EXPECT_STREQ(palette[0].name, "Red");
    EXPECT_EQ(palette[0].color.hex(), QStringLiteral("#FF3B30"));
    EXPECT_EQ(palette[5].color.hex(), QStringLiteral("#007AFF"));
    EXPECT_STREQ(palette[9].name, "Black");
}

TEST(StyleEnumerationTest, RawValuesOutsideTheCasesGiveNothing)
{
    // Raw values count from 0, so the first refused value equals the number of cases; adding a
    // case to an enumeration moves that limit.
    EXPECT_FALSE(styleFromRawValue<ArrowStyle>(-1));
    EXPECT_FALSE(styleFromRawValue<ArrowStyle>(4));
    EXPECT_EQ(styleFromRawValue<ArrowStyle>(3), ArrowStyle::doubleHeaded);
    EXPECT_FALSE(styleFromRawValue<TextStyle>(3));
    EXPECT_FALSE(styleFromRawValue<SpotlightShape>(2));
    EXPECT_FALSE(styleFromRawValue<CounterStyle>(4));
    EXPECT_FALSE(styleFromRawValue<HighlighterShape>(2));
    EXPECT_EQ(styleFromRawValue<ObscureStyle>(0), ObscureStyle::blur);
    EXPECT_FALSE(styleFromRawValue<ObscureStyle>(2));
    EXPECT_EQ(title(CounterStyle::roman), QStringLiteral("i, ii, iii"));
}

TEST(CounterStyleTest, Labels)
{
    // Letters count without a zero digit: 52 is 1 * 26 + 26, hence "AZ", and 703 is 676 + 26 + 1,
    // hence "aaa". Numbers below 1 are labelled as 1, and roman falls back to decimal digits from
    // 4000 on.
    const struct {
        CounterStyle style;
        long long number;
        const char* label;
    } cases[] = {
        {CounterStyle::numeric, 0, "1"},         {CounterStyle::numeric, -5, "1"},
        {CounterStyle::numeric, 12, "12"},       {CounterStyle::upperAlpha, 1, "A"},
        {CounterStyle::upperAlpha, 26, "Z"},     {CounterStyle::upperAlpha, 27, "AA"},
        {CounterStyle::upperAlpha, 28, "AB"},    {CounterStyle::upperAlpha, 52, "AZ"},
        {CounterStyle::upperAlpha, 53, "BA"},    {CounterStyle::upperAlpha, 702, "ZZ"},
        {CounterStyle::lowerAlpha, 703, "aaa"},  {CounterStyle::roman, 4, "iv"},
        {CounterStyle::roman, 9, "ix"},          {CounterStyle::roman, 1994, "mcmxciv"},
        {CounterStyle::roman, 3999, "mmmcmxcix"}, {CounterStyle::roman, 4000, "4000"},
        {CounterStyle::upperAlpha, 12'356'630, "ZZZZZ"}, {CounterStyle::upperAlpha, 26'000'000, "BDWGMZ"},
        {CounterStyle::numeric, std::numeric_limits<long long>::min(), "1"},
        {CounterStyle::numeric, std::numeric_limits<long long>::max(), "9223372036854775807"},
        {CounterStyle::upperAlpha, std::numeric_limits<long long>::max(), "CRPXNLSKVLJFHG"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CounterStyles::label(c.style, c.number), QString::fromLatin1(c.label)) << c.label;
}

TEST(CounterStyleTest, ReadingNumbersBack)
{
    // Case is ignored, and letters are read even in the numeric style, where "C" gives 3. Roman
    // accepts just the standard spelling and does not fall back to alphabet letters, so "IIII"
    // gives nothing. For the letter limit, "BDWGM" is 999,999 and may take one more letter:
    // 999,999 * 26 + 26 = 26,000,000. "BDWGN" is already 1,000,000, so the A after it is refused.
    const struct {
        CounterStyle style;
        const char* text;
        std::optional<long long> number;
    } cases[] = {
        {CounterStyle::numeric, "C", 3},
        {CounterStyle::upperAlpha, "ab", 28},
        {CounterStyle::lowerAlpha, "AB", 28},
        {CounterStyle::upperAlpha, "zz", 702},
        {CounterStyle::roman, "xiv", 14},
        {CounterStyle::roman, "IIII", std::nullopt},
        {CounterStyle::roman, "IIV", std::nullopt},
        {CounterStyle::roman, "VX", std::nullopt},
        {CounterStyle::roman, "MMMM", std::nullopt},
        {CounterStyle::roman, "MMMCMXCIX", 3999},
        {CounterStyle::roman, "12", 12},
        {CounterStyle::numeric, " 7 ", 7},
        {CounterStyle::numeric, "\n+7\t", 7},
        {CounterStyle::numeric, "0", std::nullopt},
        {CounterStyle::numeric, "-3", std::nullopt},
        {CounterStyle::numeric, "A1", std::nullopt},
        {CounterStyle::numeric, "a b", std::nullopt},
        {CounterStyle::numeric, "", std::nullopt},
        {CounterStyle::numeric, "   ", std::nullopt},
        // Decimal input is any 64-bit integer of at least 1, in every style.
        {CounterStyle::numeric, "1000000", 1'000'000},
        {CounterStyle::upperAlpha, "9223372036854775807", 9'223'372'036'854'775'807},
        {CounterStyle::numeric, "9223372036854775808", std::nullopt},
        {CounterStyle::numeric, "-9223372036854775808", std::nullopt},
        {CounterStyle::numeric, "99999999999999999999", std::nullopt},
        {CounterStyle::numeric, "-9223372036854775809", std::nullopt},
        // Past the unsigned range, where reading digit by digit would wrap round to a small number.
        {CounterStyle::numeric, "18446744073709551617", std::nullopt},
        {CounterStyle::roman, "20000000000000000000", std::nullopt},
        // Letters stop once the value read so far passes 999,999, so six letters can still count.
        {CounterStyle::upperAlpha, "BDWGM", 999'999},
        {CounterStyle::upperAlpha, "ZZZZZ", 12'356'630},
        {CounterStyle::upperAlpha, "BDWGMZ", 26'000'000},
        {CounterStyle::lowerAlpha, "bdwgmz", 26'000'000},
        {CounterStyle::upperAlpha, "BDWGNA", std::nullopt},
        {CounterStyle::upperAlpha, "ABCDEFG", std::nullopt},
        {CounterStyle::numeric, "ZZZZZZZZZZZZZZZZZZZZZZZZZ", std::nullopt},
        {CounterStyle::roman, "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CounterStyles::number(c.style, QString::fromLatin1(c.text)), c.number) << c.text;
    // Kept out of the table because its texts pass through fromLatin1, which would not keep this
    // letter whole. A letter outside A to Z has no number.
    EXPECT_FALSE(CounterStyles::number(CounterStyle::upperAlpha, QStringLiteral("Ä")));
}

} // namespace
