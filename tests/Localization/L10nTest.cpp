// ctest-labels: unit
#include "Localization/L10n.h"
#include "Platform/Defaults.h"

#include <gtest/gtest.h>

using namespace pelmot;
using pelmot::platform::Defaults;

namespace {

// Pins down how the interface language is read from the stored defaults and how texts, plurals and
// language names follow it, along with the filling of placeholders. storeLanguage writes a raw
// value, setLanguage a proper one, and later lookups go by what is stored at that moment. With
// nothing stored the language is Ukrainian, so some tests expect Ukrainian without setting
// anything; TearDown removes the value to keep that true. The TextFormat tests pass in all they
// need and use no fixture.
class L10nTest : public ::testing::Test {
protected:
    void TearDown() override { Defaults::standard().remove(QString::fromLatin1(L10n::defaultsKey)); }
    // Goes past setLanguage to store what it could not: other spellings, a byte array, a boolean.
    static void storeLanguage(const QVariant& value) { Defaults::standard().set(QString::fromLatin1(L10n::defaultsKey), value); }
};

TEST_F(L10nTest, OnlyExactlyEnMeansEnglish)
{
    EXPECT_EQ(L10n::language(), AppLanguage::uk) << "no value";
    // Both type and spelling must match: the byte array "en" reads as Ukrainian although its text
    // is the same.
    const struct {
        QVariant stored;
        AppLanguage expected;
    } cases[] = {
        {QStringLiteral("en"), AppLanguage::en},     {QStringLiteral("uk"), AppLanguage::uk},
        {QStringLiteral("EN"), AppLanguage::uk},     {QStringLiteral("en_US"), AppLanguage::uk},
        {QStringLiteral("english"), AppLanguage::uk}, {QByteArray("en"), AppLanguage::uk},
        {true, AppLanguage::uk},
    };
    for (const auto& c : cases) {
        storeLanguage(c.stored);
        EXPECT_EQ(L10n::language(), c.expected) << c.stored.toString().toStdString();
    }
    // The round trip: setLanguage has to write exactly the string that reading accepts as English.
    L10n::setLanguage(AppLanguage::en);
    EXPECT_EQ(Defaults::standard().string(QString::fromLatin1(L10n::defaultsKey)), QStringLiteral("en"));
}

TEST_F(L10nTest, LookupFollowsTheLanguageAtEveryCall)
{
    EXPECT_EQ(L("Capture Area"), QStringLiteral("Знімок області")) << "the later table wins the merge";
    EXPECT_EQ(L("Capture Area "), QStringLiteral("Capture Area ")) << "no trimming";
    EXPECT_EQ(L("capture area"), QStringLiteral("capture area")) << "no case folding";
    // The template is translated first and filled afterwards, so the key holds %d and not the
    // number.
    EXPECT_EQ(L("%d fps", 30), QStringLiteral("30 кадр/с"));

    L10n::setLanguage(AppLanguage::en);
    EXPECT_EQ(L("Capture Area"), QStringLiteral("Capture Area"));
    // A key without an entry comes back whole, its "|few" suffix included.
    EXPECT_EQ(L("%d seconds|few"), QStringLiteral("%d seconds|few"));
    EXPECT_EQ(L("%d fps", 30), QStringLiteral("30 fps"));
}

TEST_F(L10nTest, UkrainianPluralRule)
{
    // The last digit decides, 1 for one and 2 to 4 for few, unless the last two digits are 11 to
    // 14: 101 is one and 34 few, but 111 and 114 are many. Zero and negative counts are many.
    const struct {
        long long count;
        const char* form;
    } cases[] = {
        {0, "many"}, {1, "one"},  {2, "few"},  {5, "many"},   {11, "many"}, {12, "many"},
        {21, "one"}, {22, "few"}, {25, "many"}, {111, "many"}, {-1, "many"}, {-2, "many"},
        {101, "one"}, {114, "many"}, {34, "few"},
    };
    // The three forms are passed as their own names, so the result tells which was chosen.
    for (const auto& c : cases)
        EXPECT_EQ(L10n::plural(c.count, "one", "few", "many"), QString::fromLatin1(c.form)) << c.count;
}

TEST_F(L10nTest, EnglishPluralNeverChoosesFew)
{
    L10n::setLanguage(AppLanguage::en);
    // 2, 3 and 22 would be few in Ukrainian.
    for (long long count : {0, 2, 3, 22, -1})
        EXPECT_EQ(L10n::plural(count, "one", "few", "many"), QStringLiteral("many")) << count;
    EXPECT_EQ(L10n::plural(1, "one", "few", "many"), QStringLiteral("one"));
}

TEST_F(L10nTest, LanguageTagsAreNamedInTheInterfaceLanguage)
{
    const struct {
        AppLanguage language;
        const char* tag;
        const char* name;
    } cases[] = {
        {AppLanguage::en, "en-US", "English (United States)"},
        {AppLanguage::en, "uk-UA", "Ukrainian (Ukraine)"},
        {AppLanguage::en, "uk", "Ukrainian"},
        {AppLanguage::uk, "en-US", "англійська (Сполучені Штати)"},
        {AppLanguage::uk, "uk-UA", "українська (Україна)"},
        // No name known, or no tag at all: the text as it came.
        {AppLanguage::en, "xx-ZZ", "xx-ZZ"},
        {AppLanguage::uk, "qq", "qq"},
        {AppLanguage::en, "en_US", "en_US"},
        {AppLanguage::en, "", ""},
    };
    for (const auto& c : cases) {
        L10n::setLanguage(c.language);
        EXPECT_EQ(L10n::languageName(QString::fromUtf8(c.tag)), QString::fromUtf8(c.name)) << c.tag;
    }
}

TEST(TextFormat, PlaceholdersInsideArgumentsStayLiteral)
{
    // Inserted text is not scanned again: the %@, %d and %% of the file name survive, while the %%
    // of the template in the next check becomes a single sign.
    EXPECT_EQ(formatText(QStringLiteral("Can’t open %@."), {QStringLiteral("100%@ %d %%.png")}),
              QStringLiteral("Can’t open 100%@ %d %%.png."));
    // 9000000000 does not fit in 32 bits, so a narrowed argument would show here.
    EXPECT_EQ(formatText(QStringLiteral("%d of %lld: %@ 100%%"), {3LL, 9000000000LL, QStringLiteral("x")}),
              QStringLiteral("3 of 9000000000: x 100%"));
}

TEST(TextFormat, MissingOrMismatchedArgumentsLeaveThePlaceholder)
{
    EXPECT_EQ(formatText(QStringLiteral("%@ and %@"), {QStringLiteral("one")}), QStringLiteral("one and %@"));
    // A text does not fit %d, so the placeholder stays rather than being filled with something
    // wrong.
    EXPECT_EQ(formatText(QStringLiteral("%d items"), {QStringLiteral("three")}), QStringLiteral("%d items"));
    // In printf "% o" would be a conversion; here a percent sign followed by a space, or at the
    // end, is plain text.
    EXPECT_EQ(formatText(QStringLiteral("50% off %"), {}), QStringLiteral("50% off %"));
}

} // namespace
