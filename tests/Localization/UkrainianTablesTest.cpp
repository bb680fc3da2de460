// ctest-labels: unit
#include "Localization/L10n.h"
#include "Localization/uk/UkrainianTables.h"
#include "Platform/Defaults.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <cctype>
#include <map>
#include <string>
#include <vector>

using namespace pelmot;
using pelmot::platform::Defaults;

namespace {

// Tests the Ukrainian translations in two ways. The first group walks the raw tables for counts,
// placeholders, typography and unwanted words, and asks L() which text is shown once they are
// merged into L10n::uk(). The second group scans the source tree: tokenize() reduces a file to
// tokens, lookedUpLiterals() picks the literals passed to L(), and each of them must have a row in
// the merged map or stand in neverTranslated. Lookups of Ukrainian text rely on no language being
// stored, so the fixture removes that key before and after its tests.
struct NamedTable {
    const char* name;
    std::span<const TextPair> pairs;
};

// The order is that of the merge: where tables share a key, the text of the later one is shown.
// The key counts and the conflict test depend on this order. The spans refer to the tables' own
// rows and copy nothing.
std::vector<NamedTable> tablesInMergeOrder()
{
    return {{"ukApp", uk::ukApp()},
            {"ukSettings", uk::ukSettings()},
            {"ukCapture", uk::ukCapture()},
            {"ukAnnotate", uk::ukAnnotate()},
            {"ukRecording", uk::ukRecording()},
            {"ukPlatform", uk::ukPlatform()}};
}

// The tables hold UTF-8, so both sides are decoded before they are compared or searched by
// character.
QString english(const TextPair& pair) { return QString::fromUtf8(pair.english); }
QString ukrainian(const TextPair& pair) { return QString::fromUtf8(pair.ukrainian); }

// The placeholders of a format text in order. A '%' that starts no known placeholder is kept as
// "%?" so that a stray percent sign in a translation shows up as a difference.
QStringList placeholders(const QString& text)
{
    QStringList found;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('%'))
            continue;
        // A view of what follows the percent sign. It is empty when the sign ends the text, which
        // then falls through to "%?".
        const QStringView rest = QStringView(text).mid(i + 1);
        if (rest.startsWith(QLatin1String("lld"))) {
            found << QStringLiteral("%lld");
            // Lands on the final 'd' of "%lld"; the loop's own increment then steps past it.
            i += 3;
        } else if (rest.startsWith(QLatin1Char('@')) || rest.startsWith(QLatin1Char('d')) ||
                   rest.startsWith(QLatin1Char('%'))) {
            found << QLatin1Char('%') + rest.left(1).toString();
            // Skipping the second character matters most for "%%": it must count as one escaped
            // sign and not start a placeholder of its own. "5%% of %d" gives "%%" and "%d".
            i += 1;
        } else {
            // The index stays on the sign, so the next character is looked at afresh and a
            // placeholder right behind a stray sign is still found: "%%" aside, "% %d" gives "%?"
            // and "%d".
            found << QStringLiteral("%?");
        }
    }
    return found;
}

class UkrainianTablesTest : public ::testing::Test {
protected:
    // Clearing on both sides keeps a language left by an earlier test out of this one, and one set
    // here out of the next, even when a failed assertion ends a test early.
    void SetUp() override { Defaults::standard().remove(QString::fromLatin1(L10n::defaultsKey)); }
    void TearDown() override { Defaults::standard().remove(QString::fromLatin1(L10n::defaultsKey)); }
};

TEST_F(UkrainianTablesTest, TablesHaveTheirPairsAndMergeIntoOneKeySet)
{
    // The second number counts a key only in the last table that has it, so a key shared by
    // several tables is counted once. Those numbers therefore add up to the size of the merged
    // map: 188 + 274 + 55 + 100 + 65 = 682 before ukPlatform. A row added to or removed from a
    // table changes its numbers here and the totals below.
    const std::map<std::string, std::pair<size_t, size_t>> expected = {
        // pairs, keys found in no later table
        {"ukApp", {230, 188}},     {"ukSettings", {309, 274}}, {"ukCapture", {60, 55}},
        {"ukAnnotate", {102, 100}}, {"ukRecording", {65, 65}}, {"ukPlatform", {63, 63}},
    };
    const auto tables = tablesInMergeOrder();
    size_t pairs = 0;
    for (size_t t = 0; t < tables.size(); ++t) {
        QSet<QString> keys;
        QSet<QString> later;
        // Collects the keys of the tables behind this one. For the last table the set stays empty,
        // so its two numbers are equal.
        for (size_t u = t + 1; u < tables.size(); ++u)
            for (const TextPair& pair : tables[u].pairs)
                later.insert(english(pair));
        size_t onlyHere = 0;
        for (const TextPair& pair : tables[t].pairs) {
            // Checked before the insert, since afterwards the key would always be found. A key
            // repeated inside one table would also be counted twice in onlyHere.
            EXPECT_FALSE(keys.contains(english(pair))) << tables[t].name << " repeats " << pair.english;
            keys.insert(english(pair));
            onlyHere += later.contains(english(pair)) ? 0 : 1;
        }
        EXPECT_EQ(tables[t].pairs.size(), expected.at(tables[t].name).first) << tables[t].name;
        EXPECT_EQ(onlyHere, expected.at(tables[t].name).second) << tables[t].name;
        pairs += tables[t].pairs.size();
    }
    // The five interface tables, then the platform's own messages, whose keys are new.
    EXPECT_EQ(pairs - uk::ukPlatform().size(), 766u);
    // The first five tables have 766 rows but 682 different keys, so 84 of their rows have a key
    // that a later table has too. The platform's rows add their full number, which holds only
    // while none of their keys occurs elsewhere.
    EXPECT_EQ(size_t(L10n::uk().size()), 682 + uk::ukPlatform().size());
}

// Lists are compared, not sets, so a translation that swaps "%@" and "%d" fails although it has
// the same placeholders. A lost, added or stray sign makes the lists differ as well.
TEST_F(UkrainianTablesTest, EveryTranslationKeepsItsKeysPlaceholdersInOrder)
{
    for (const auto& table : tablesInMergeOrder())
        for (const TextPair& pair : table.pairs)
            EXPECT_EQ(placeholders(ukrainian(pair)), placeholders(english(pair)))
                << table.name << ": " << pair.english << " → " << pair.ukrainian;
}

TEST_F(UkrainianTablesTest, TranslationsFollowTheTypographicConventions)
{
    for (const auto& table : tablesInMergeOrder()) {
        for (const TextPair& pair : table.pairs) {
            const QString key = english(pair);
            const QString text = ukrainian(pair);
            // Called only when an expectation fails, because the text streamed into one is not
            // evaluated otherwise. It refers to the current table and pair, so it must stay inside
            // the loop.
            const auto where = [&] { return std::string(table.name) + ": " + pair.english + " → " + pair.ukrainian; };
            EXPECT_FALSE(text.trimmed().isEmpty()) << where();
            // Blanks at either end are refused, even where the English key has them.
            EXPECT_EQ(text, text.trimmed()) << where();
            EXPECT_FALSE(text.contains(QLatin1Char('"'))) << "quoted names take « »: " << where();
            EXPECT_FALSE(text.contains(QLatin1Char('\''))) << "the apostrophe is ’: " << where();
            EXPECT_FALSE(text.contains(QLatin1String("..."))) << where();
            // Compares two answers, so it fails when the translation loses the ellipsis and also
            // when it gains one that the key lacks. The line above has already refused three plain
            // dots.
            EXPECT_EQ(text.endsWith(QChar(0x2026)), key.endsWith(QChar(0x2026))) << "trailing …: " << where();
            // Either kind of English double quote asks for both guillemets, the opening and the
            // closing one. A translation may still use guillemets where the key has no quotes.
            if (key.contains(QChar(0x201C)) || key.contains(QLatin1Char('"'))) {
                EXPECT_TRUE(text.contains(QChar(0x00AB)) && text.contains(QChar(0x00BB))) << where();
            }
        }
    }
}

TEST_F(UkrainianTablesTest, NoTextNamesTheOtherDesktopOrItsKeyGlyphs)
{
    // Each pattern with an innocent text that must pass, so a pattern that matches too much fails.
    const struct {
        const char* pattern;
        const char* innocent;
    } names[] = {
        {R"(\bmacOS\b)", "Pelmot on Linux"},
        {R"(\bMac\b)", "Machine and Macro"},
        {"Finder", "Show in Folder"},
        {"[⌘⌥⌃]", "Ctrl+Alt+Shift+Super+R"},
        {"(?i)menu bar|рядк[^ ]* меню", "the tray menu"},
        {"System Settings|Системн[^ ]* параметр", "Settings → Shortcuts"},
        {"Privacy & Security|Приватність і безпека", "Open Privacy Settings"},
        {"Retina", "Scale HiDPI screenshots to 1x"},
        {R"(\d (pt|пт)\b)", "Medium (960 px)"},
        {R"(\.app\b)", "pelmot.desktop"},
        {"Developer ID", "the developer’s signature"},
        {"Login Items|Об’єкти входу", "Start at login"},
        {"Safari", "Firefox"},
    };
    for (const auto& name : names) {
        const QRegularExpression pattern(QString::fromUtf8(name.pattern));
        // An invalid expression matches nothing, so without this check a mistyped pattern would
        // pass against the tables unnoticed.
        ASSERT_TRUE(pattern.isValid()) << name.pattern;
        // "Machine and Macro", for example, shows that the word boundaries around "Mac" hold.
        EXPECT_FALSE(QString::fromUtf8(name.innocent).contains(pattern)) << name.pattern;
        for (const auto& table : tablesInMergeOrder())
            for (const TextPair& pair : table.pairs) {
                // The English side is checked too, because the key is itself the text shown when
                // the language is English.
                EXPECT_FALSE(english(pair).contains(pattern)) << table.name << ": " << pair.english;
                EXPECT_FALSE(ukrainian(pair).contains(pattern)) << table.name << ": " << pair.ukrainian;
            }
    }
}

TEST_F(UkrainianTablesTest, TheLaterTableWinsEachOfTheFourteenConflicts)
{
    // The values are the winning texts. Changing the merge order, or the text in the winning
    // table, breaks the lookups at the end of this test.
    const std::map<QString, QString> kept = {
        {QStringLiteral("Capture Area"), QStringLiteral("Знімок області")},
        {QStringLiteral("Capture Fullscreen"), QStringLiteral("Знімок усього екрана")},
        {QStringLiteral("Record Screen"), QStringLiteral("Запис екрана")},
        {QStringLiteral("Annotate"), QStringLiteral("Анотації")},
        {QStringLiteral("Upload"), QStringLiteral("Завантаження")},
        {QStringLiteral("Start at login"), QStringLiteral("Запускати під час входу в систему")},
        {QStringLiteral("Show controls while recording"), QStringLiteral("Показувати панель керування під час запису")},
        {QStringLiteral("Scale HiDPI videos to 1x"), QStringLiteral("Масштабувати відео HiDPI до 1x")},
        {QStringLiteral("Video FPS"), QStringLiteral("Частота кадрів відео")},
        {QStringLiteral("GIF FPS"), QStringLiteral("Частота кадрів GIF")},
        {QStringLiteral("Edit"), QStringLiteral("Редагування")},
        {QStringLiteral("Screenshots"), QStringLiteral("Знімки екрана")},
        {QStringLiteral("Other…"), QStringLiteral("Інший…")},
        {QStringLiteral("Medium"), QStringLiteral("Середня")},
    };
    // Keys shared by several tables must agree everywhere except in these fourteen.
    std::map<QString, QSet<QString>> textsOfKey;
    // Gathers the different translations of a key. The same text in two tables collapses to one
    // entry in the set, so only real disagreement leaves more than one.
    for (const auto& table : tablesInMergeOrder())
        for (const TextPair& pair : table.pairs)
            textsOfKey[english(pair)].insert(ukrainian(pair));
    QStringList conflicting;
    for (const auto& [key, texts] : textsOfKey)
        if (texts.size() > 1)
            conflicting << key;
    QStringList expectedConflicts;
    for (const auto& [key, text] : kept)
        expectedConflicts << key;
    // Both maps run through their keys in the same sorted order, so the lists can be compared
    // without sorting. A new disagreement fails here, and so does a listed one that has been
    // settled.
    EXPECT_EQ(conflicting, expectedConflicts);

    // The comparison above shows only that the tables disagree; the lookup shows which of the
    // texts the merge kept.
    for (const auto& [key, text] : kept)
        EXPECT_EQ(L(key), text) << key.toStdString();
}

TEST_F(UkrainianTablesTest, PluralSetsHaveAllThreeUkrainianForms)
{
    // English has two forms and Ukrainian three, so the few form needs a key of its own: the many
    // key with "|few" or " [2-4]" added. A form keeps its row even when its text equals another's,
    // as with one and few for faces.
    const struct {
        const char* one;
        const char* few;
        const char* many;
        const char* oneText;
        const char* fewText;
        const char* manyText;
    } sets[] = {
        {"%d second", "%d seconds|few", "%d seconds", "%d секунда", "%d секунди", "%d секунд"},
        {"After %d day", "After %d days [2-4]", "After %d days", "Через %d день", "Через %d дні", "Через %d днів"},
        {"Blurred %d face", "Blurred %d faces|few", "Blurred %d faces", "Розмито %d обличчя", "Розмито %d обличчя",
         "Розмито %d облич"},
        {"Blurred %d item", "Blurred %d items|few", "Blurred %d items", "Розмито %d елемент", "Розмито %d елементи",
         "Розмито %d елементів"},
    };
    for (const auto& set : sets) {
        EXPECT_EQ(L(set.one), QString::fromUtf8(set.oneText));
        EXPECT_EQ(L(set.few), QString::fromUtf8(set.fewText));
        EXPECT_EQ(L(set.many), QString::fromUtf8(set.manyText));
    }
    // The form is chosen from the translated texts first and the number filled in afterwards, so
    // the format text must still have its "%d" when it reaches formatText.
    const auto daysUntilExpiry = [](int count) {
        return formatText(L10n::plural(count, L("After %d day"), L("After %d days [2-4]"), L("After %d days")), {static_cast<long long>(count)});
    };
    // Three takes the few form.
    EXPECT_EQ(daysUntilExpiry(3), QStringLiteral("Через 3 дні"));
    EXPECT_EQ(daysUntilExpiry(5), QStringLiteral("Через 5 днів"));
    // The last digit decides here, not the size: 21 takes the form of one, where English would use
    // the plural.
    EXPECT_EQ(daysUntilExpiry(21), QStringLiteral("Через 21 день"));

    // A few form is only reachable through its many form, so each must sit in the same table.
    for (const auto& table : tablesInMergeOrder()) {
        // Keys are gathered per table, not from the merged map, so a many form in another table
        // does not count.
        QSet<QString> keys;
        for (const TextPair& pair : table.pairs)
            keys.insert(english(pair));
        for (const QString& key : keys) {
            for (const QString& suffix : {QStringLiteral("|few"), QStringLiteral(" [2-4]")}) {
                if (key.endsWith(suffix)) {
                    // Cutting the suffix off gives the many key: "After %d days [2-4]" loses six
                    // characters and becomes "After %d days".
                    EXPECT_TRUE(keys.contains(key.chopped(suffix.size()))) << table.name << ": " << key.toStdString();
                }
            }
        }
    }
}

TEST_F(UkrainianTablesTest, ContextKeysAndTheirFallbacks)
{
    // This is also the full list of context keys allowed in the merged map; the loop below refuses
    // others. A new context row has to be entered here with its text.
    const std::map<QString, QString> present = {
        {QStringLiteral("tab:Shortcuts"), QStringLiteral("Клавіші")},
        {QStringLiteral("tab:Annotate"), QStringLiteral("Анотації")},
        {QStringLiteral("button:Upload"), QStringLiteral("Завантажити")},
        {QStringLiteral("folder:Desktop"), QStringLiteral("Робочий стіл")},
        {QStringLiteral("folder:Documents"), QStringLiteral("Документи")},
        {QStringLiteral("folder:Downloads"), QStringLiteral("Завантаження")},
        {QStringLiteral("folder:Pictures"), QStringLiteral("Зображення")},
    };
    for (const auto& [key, text] : present)
        EXPECT_EQ(L(key), text) << key.toStdString();
    // Any further context row would give its place another word than the one the key has
    // everywhere else.
    const QRegularExpression contextKey(QStringLiteral("^[a-z]+:\\S"));
    // The pattern wants lower-case letters, a colon and then something other than a blank, all at
    // the start. "tab:Shortcuts" matches, while a sentence such as "Note: text" does not.
    for (const QString& key : L10n::uk().keys()) {
        if (key.contains(contextKey)) {
            EXPECT_TRUE(present.contains(key)) << "unexpected context key " << key.toStdString();
        }
    }
    // A key without a row comes back unchanged, prefix included. That is how a caller can tell
    // that the place has no word of its own and use the plain title, which does have a row.
    EXPECT_EQ(L("tab:General"), QStringLiteral("tab:General"));
    EXPECT_EQ(L("General"), QStringLiteral("Загальні"));
}

// A tab titled by a row of its own gets that word; every other title in that place is found as
// before, and so is any text asked for in a place that has no rows.
TEST_F(UkrainianTablesTest, APlaceWithAWordOfItsOwnGetsItAndTheRestTheirPlainText)
{
    // "Upload" shows the difference: under "button" it has its own row, while under "action" it
    // gets the plain text. "Other…" shows the same fallback in a place that does have rows, but
    // none for this title.
    const struct {
        const char* context;
        const char* english;
        const char* text;
    } cases[] = {
        {"tab", "Shortcuts", "Клавіші"},
        {"tab", "Annotate", "Анотації"},
        {"tab", "General", "Загальні"},
        {"tab", "Screenshots", "Знімки екрана"},
        {"action", "Annotate", "Анотації"},
        {"action", "Edit", "Редагування"},
        {"action", "Upload", "Завантаження"},
        {"button", "Upload", "Завантажити"},
        {"folder", "Other…", "Інший…"},
    };
    for (const auto& entry : cases) {
        const TextContext context{entry.context};
        EXPECT_EQ(L(context, entry.english), QString::fromUtf8(entry.text)) << entry.context << ":" << entry.english;
        L10n::setLanguage(AppLanguage::en);
        // In English the result must be the bare text; the context must not show up as a prefix
        // such as "tab:Shortcuts".
        EXPECT_EQ(L(context, entry.english), QString::fromUtf8(entry.english)) << entry.context << ":" << entry.english;
        // Takes the English choice back, since the next case begins with a lookup that expects
        // Ukrainian.
        Defaults::standard().remove(QString::fromLatin1(L10n::defaultsKey));
    }
}

// The desktop folder's name is the word for the desktop the user sees wherever it is named; the
// desktop environment keeps its own word.
TEST_F(UkrainianTablesTest, TheDesktopIsNamedAsItsFolderIs)
{
    // The phrases put the folder's two words into different grammatical cases, so they are listed
    // in full. The last one means the desktop environment and has a different noun.
    const std::map<QString, QString> named = {
        {QStringLiteral("folder:Desktop"), QStringLiteral("Робочий стіл")},
        {QStringLiteral("Hide Desktop Icons"), QStringLiteral("Сховати значки на робочому столі")},
        {QStringLiteral("Show Desktop Icons"), QStringLiteral("Показати значки на робочому столі")},
        {QStringLiteral("Desktop icons"), QStringLiteral("Значки на робочому столі")},
        {QStringLiteral("Desktop wallpaper"), QStringLiteral("Шпалери робочого столу")},
        {QStringLiteral("Open Desktop Settings"), QStringLiteral("Відкрити параметри робочого середовища")},
    };
    for (const auto& [key, text] : named)
        EXPECT_EQ(L(key), text) << key.toStdString();
    // Looks for the stem of the other word for a desktop, so that its case endings are found too,
    // in rows that a later table overrides as well as in those that are shown.
    for (const auto& table : tablesInMergeOrder())
        for (const TextPair& pair : table.pairs)
            EXPECT_FALSE(ukrainian(pair).contains(QStringLiteral("стільниц"), Qt::CaseInsensitive))
                << table.name << ": " << pair.ukrainian;
}

bool mentionsPermission(const QString& text) { return text.contains(QLatin1String("permission"), Qt::CaseInsensitive); }
// The stem is shared by the Ukrainian noun for permission and the verb for allowing, whatever
// their endings.
bool carriesStem(const QString& text) { return text.contains(QStringLiteral("дозв"), Qt::CaseInsensitive); }

TEST_F(UkrainianTablesTest, PermissionMessagesOfferThePrivacySettingsInBothLanguages)
{
    // This message and the next differ only in one verb, so checking both in full shows that
    // neither has taken the other's translation.
    EXPECT_EQ(L("Screen Recording permission is needed: Pelmot captures the screen only in an X11 session. "
                "Log out and choose an X11 (Xorg) session, then try again."),
              QStringLiteral("Потрібен дозвіл на запис екрана: Pelmot знімає екран лише в сеансі X11. Вийдіть і "
                             "виберіть сеанс X11 (Xorg), а потім спробуйте ще раз."));
    EXPECT_EQ(L("Screen Recording permission is needed: Pelmot records the screen only in an X11 session. "
                "Log out and choose an X11 (Xorg) session, then try again."),
              QStringLiteral("Потрібен дозвіл на запис екрана: Pelmot записує екран лише в сеансі X11. Вийдіть і "
                             "виберіть сеанс X11 (Xorg), а потім спробуйте ще раз."));

    // The alert decides on the shown text, so a translation must neither lose the stem nor gain it
    // where the English has no "permission"; only the "Allow…" buttons and titles, which never
    // reach the alert, may carry it freely.
    for (const auto& table : tablesInMergeOrder()) {
        for (const TextPair& pair : table.pairs) {
            const QString key = english(pair);
            // Goes by the English key, so a text that mentions allowing further on is still
            // checked.
            if (key.startsWith(QLatin1String("Allow")))
                continue;
            EXPECT_EQ(carriesStem(ukrainian(pair)), mentionsPermission(key))
                << table.name << ": " << pair.english << " → " << pair.ukrainian;
        }
    }
}

// A C++ source reduced to what the scan needs: identifiers, punctuation and string literals with
// their escapes resolved, comments dropped.
struct Token {
    // Numbers and character literals produce no token at all; the scanner only has to step over
    // them correctly.
    enum Kind { identifier, literal, punctuation } kind;
    std::string text;
    // The line on which the token starts, counted from 1, also for a literal that runs over
    // several lines.
    int line;
};

// One pass over the text, in which i and line move together and each branch moves i forward. The
// order of the branches matters: comments come before punctuation, a raw string before words
// because R is a word character, and numbers before words because isWord also accepts digits.
std::vector<Token> tokenize(const std::string& source)
{
    std::vector<Token> tokens;
    int line = 1;
    size_t i = 0;
    const size_t n = source.size();
    // Reads as '\0' past the end, so looking one character ahead needs no check of its own.
    const auto at = [&](size_t k) { return k < n ? source[k] : '\0'; };
    const auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // Skips ahead while counting the line breaks passed. Setting i directly would make the later
    // line numbers too small.
    const auto advanceTo = [&](size_t end) {
        for (; i < end && i < n; ++i)
            line += source[i] == '\n' ? 1 : 0;
    };
    while (i < n) {
        const char c = source[i];
        if (c == '/' && at(i + 1) == '/') {
            // Stops on the line break, not behind it, and leaves it to the last branch to count.
            advanceTo(source.find('\n', i) == std::string::npos ? n : source.find('\n', i));
        } else if (c == '/' && at(i + 1) == '*') {
            const size_t end = source.find("*/", i + 2);
            advanceTo(end == std::string::npos ? n : end + 2);
        } else if (c == 'R' && at(i + 1) == '"') {
            const size_t open = source.find('(', i + 2);
            // The delimiter between the quote and the parenthesis belongs to the end mark. For
            // R"cpp( the text ends at )cpp" and a plain )" inside it is content.
            const std::string close = ")" + source.substr(i + 2, open - i - 2) + "\"";
            const size_t end = source.find(close, open);
            // Stored before advancing, so the line is the one where the literal begins.
            // Backslashes stay as they are, since a raw string has no escapes.
            tokens.push_back({Token::literal, source.substr(open + 1, end - open - 1), line});
            advanceTo(end == std::string::npos ? n : end + close.size());
        } else if (c == '"' || c == '\'') {
            std::string value;
            // The line count moves on inside the loop, so the starting line is remembered for the
            // token.
            const int startLine = line;
            ++i;
            while (i < n && source[i] != c) {
                // Taking the backslash together with the character behind it keeps an escaped
                // quote from ending the literal.
                if (source[i] == '\\' && i + 1 < n) {
                    const char e = source[++i];
                    if (e == 'u' || e == 'U') {
                        const size_t digits = e == 'u' ? 4 : 8;
                        const char32_t code = static_cast<char32_t>(std::stoul(source.substr(i + 1, digits), nullptr, 16));
                        value += QString::fromUcs4(&code, 1).toStdString();
                        // Ends on the last digit; the common increment below then leaves the
                        // escape.
                        i += digits;
                    } else {
                        // Line break and tab are translated; another escaped character stands for
                        // itself, as in \" and \\.
                        value += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                    }
                } else {
                    value += source[i];
                }
                line += source[i] == '\n' ? 1 : 0;
                ++i;
            }
            ++i;
            // A character literal is read in the same way but not stored. It still has to be read,
            // because '"' would otherwise open a string and shift the rest of the file.
            if (c == '"')
                tokens.push_back({Token::literal, value, startLine});
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            // Numbers may hold digit separators (1'000), which must not open a character literal.
            while (i < n && (isWord(source[i]) || source[i] == '.' || source[i] == '\''))
                ++i;
        } else if (isWord(c)) {
            const size_t start = i;
            while (i < n && isWord(source[i]))
                ++i;
            const std::string word = source.substr(start, i - start);
            // The L of L"text" is an encoding prefix, not a call. Dropping prefixes also keeps
            // neighbouring literals next to each other, so that they can be joined.
            const bool encodingPrefix = (word == "u8" || word == "u" || word == "U" || word == "L") && at(i) == '"';
            if (!encodingPrefix)
                tokens.push_back({Token::identifier, word, line});
        } else {
            // Punctuation is stored one character at a time, so "->" arrives as "-" and ">". The
            // member test in lookedUpLiterals relies on this.
            if (!std::isspace(static_cast<unsigned char>(c)))
                tokens.push_back({Token::punctuation, std::string(1, c), line});
            line += c == '\n' ? 1 : 0;
            ++i;
        }
    }
    return tokens;
}

struct LookedUpText {
    QString text;
    QString where;
};

// Every L("…") whose first argument is a literal (adjacent literals joined, QStringLiteral allowed).
std::vector<LookedUpText> lookedUpLiterals(const std::string& source, const QString& shownPath)
{
    const std::vector<Token> tokens = tokenize(source);
    std::vector<LookedUpText> found;
    // Answers false past the end, so callers may ask about tokens behind the current one freely.
    const auto is = [&](size_t k, Token::Kind kind, const char* text) {
        return k < tokens.size() && tokens[k].kind == kind && tokens[k].text == text;
    };
    // A lookup needs three tokens: the name, the parenthesis and a literal. Adding to k instead of
    // subtracting from the size keeps the unsigned arithmetic from wrapping when there are fewer
    // than two.
    for (size_t k = 0; k + 2 < tokens.size(); ++k) {
        if (!is(k, Token::identifier, "L") || !is(k + 1, Token::punctuation, "("))
            continue;
        // Leaves out member functions named L, called through "." or "->". A call qualified with
        // "::" is still taken.
        if (k > 0 && (is(k - 1, Token::punctuation, ".") || is(k - 1, Token::punctuation, ">")))
            continue;
        size_t next = k + 2;
        if (is(next, Token::identifier, "QStringLiteral") && is(next + 1, Token::punctuation, "("))
            next += 2;
        std::string text;
        bool any = false;
        // Joins adjacent literals as the language does, and stops at the first other token, such
        // as the comma before a second argument.
        for (; next < tokens.size() && tokens[next].kind == Token::literal; ++next) {
            text += tokens[next].text;
            any = true;
        }
        // A variable or a context object as first argument leaves no literal, and such a call is
        // not reported. The flag, unlike a test for empty text, still counts a lookup of an empty
        // literal. The line is that of the L, not of the literal.
        if (any)
            found.push_back({QString::fromStdString(text), shownPath + QLatin1Char(':') + QString::number(tokens[k].line)});
    }
    return found;
}

TEST(LookedUpLiteralScan, TokenizerFindsOnlyRealLookups)
{
    // Being raw, the fixture hands its backslashes to the tokenizer unresolved, just as they would
    // stand in a file. The last line holds both "//" and "L(" inside a string, where neither may
    // count.
    const std::string source = R"cpp(
        // L("in a comment")
        /* L("in a block comment") */
        auto a = L("Plain");
        auto b = L(QStringLiteral("Wrapped"));
        auto c = L("Joined "
                   "text", name);
        auto d = other.L("member");
        auto e = L("Quote \" and\nbreak \u201Cx\u201D");
        auto f = L10n::plural(n, L("one"), L("few"), L("many"));
        auto g = 1'000; auto h = L("after digits");
        auto i = L(variable);
        auto u = QString("pelmot://L(\"not a call\")");
    )cpp";
    QStringList texts;
    const auto found = lookedUpLiterals(source, QStringLiteral("fixture.cpp"));
    for (const auto& lookup : found)
        texts << lookup.text;
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Plain"), QStringLiteral("Wrapped"), QStringLiteral("Joined text"),
                                  QStringLiteral("Quote \" and\nbreak “x”"), QStringLiteral("one"), QStringLiteral("few"),
                                  QStringLiteral("many"), QStringLiteral("after digits")}));
    // Must end the test on failure, since front() and back() need an element.
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front().where, QStringLiteral("fixture.cpp:4")) << "lines are counted past comments";
    EXPECT_EQ(found.back().where, QStringLiteral("fixture.cpp:11"));
}

// Texts that reach L() on purpose without a row: tab titles whose lookup must come back unchanged
// so that the settings window falls back to the plain title, and the bare number format, which
// reads the same in both languages.
const QStringList neverTranslated = {
    QStringLiteral("tab:General"),  QStringLiteral("tab:Wallpaper"),   QStringLiteral("tab:Quick Access"),
    QStringLiteral("tab:Recording"), QStringLiteral("tab:Screenshots"), QStringLiteral("tab:Cloud"),
    QStringLiteral("tab:Advanced"), QStringLiteral("tab:About"),      QStringLiteral("%lld"),
};

// Keeps the list of exceptions honest: once one of these texts gets a row, it has to leave the
// list, or the scan below would go on excusing it.
TEST(LookedUpLiteralScan, NeverTranslatedTextsHaveNoRow)
{
    for (const QString& text : neverTranslated)
        EXPECT_FALSE(L10n::uk().contains(text)) << text.toStdString();
}

TEST(LookedUpLiteralScan, EveryLiteralLookedUpInTheSourceTreeHasARow)
{
    const QString root = test::sourceDir();
    ASSERT_FALSE(root.isEmpty());
    // Only these directories are scanned, so a new module needs an entry here before its lookups
    // are checked. The tests are not among them, which keeps made-up texts like those in the
    // fixture above out of the result.
    const QStringList modules = {
        QStringLiteral("Platform"),       QStringLiteral("Localization"),     QStringLiteral("CaptureKit"),
        QStringLiteral("CaptureHistory"), QStringLiteral("CaptureHistoryUI"), QStringLiteral("AnnotateEditor"),
        QStringLiteral("RecordingKit"),   QStringLiteral("Quillmark"),
    };
    size_t scanned = 0;
    size_t literals = 0;
    QStringList missing;
    for (const QString& module : modules) {
        QDirIterator files(root + QLatin1Char('/') + module,
                           {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.hpp")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            ++scanned;
            // The path is shown relative to the root; the extra one drops the slash behind it.
            for (const auto& found : lookedUpLiterals(file.readAll().toStdString(), path.mid(root.size() + 1))) {
                ++literals;
                // Misses are collected instead of failing at once, so that one run names them
                // together with file and line.
                if (!L10n::uk().contains(found.text) && !neverTranslated.contains(found.text))
                    missing << found.where + QStringLiteral(": \"") + found.text + QLatin1Char('"');
            }
        }
    }
    // With no file read or no literal found, missing would be empty and the test would pass
    // without having checked anything. These two assertions rule that out.
    ASSERT_GT(scanned, 0u);
    ASSERT_GT(literals, 0u) << "the scan found no L(\"…\") at all";
    EXPECT_TRUE(missing.isEmpty()) << "looked up without a row:\n" << missing.join(QLatin1Char('\n')).toStdString();
}

} // namespace
