// ctest-labels: unit
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Quillmark/Shell/StatusMenuModel.h"

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

// Builds the status menu from a StatusMenuState and checks the resulting list of entries, without
// showing a menu. The fixture's tests fill in the state fields they are about, pass the state to
// StatusMenuModel::build and compare titles, actions, payloads, key equivalents or badges. Titles
// depend on the language, which the tests share, so SetUp returns to English before each one and
// TearDown removes the language's key from the stored defaults. The last test needs no state and
// calls shortenedTitle directly.
class StatusMenuModelTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::en); }
    void TearDown() override { platform::Defaults::standard().remove(QString::fromLatin1(L10n::defaultsKey)); }

    // Entry i is i seconds older than entry 0, so the list runs from newest to oldest and "Capture
    // 0" is the newest. The paths are only names: no file is written.
    static QList<CaptureMedia> history(int count, const QString& extension = QStringLiteral("png"))
    {
        QList<CaptureMedia> list;
        for (int i = 0; i < count; ++i)
            list.append(CaptureMedia(QUrl::fromLocalFile(QStringLiteral("/media/Capture %1.%2").arg(i).arg(extension)),
                                     QDateTime::currentDateTimeUtc().addSecs(-i)));
        return list;
    }

    // Gives one string per entry, separators included, so an index into the result is also an
    // index into the menu.
    static QStringList titles(const std::vector<StatusMenuEntry>& menu)
    {
        QStringList result;
        for (const auto& entry : menu)
            result.append(entry.isSeparator ? QStringLiteral("---") : entry.title);
        return result;
    }
};

TEST_F(StatusMenuModelTest, EmptyHistoryLeavesOneSeparatorBeforeAbout)
{
    // The whole menu of a default state, so an entry added, dropped or moved fails here. Two
    // separators in a row would show as two "---".
    const QStringList expected{
        "All-In-One", "Capture Area", "Capture Previous Area", "Capture Fullscreen", "Capture Window",
        "Scrolling Capture", "Self-Timer", "Capture Text (OCR)", "Record Screen", "---", "Hide Desktop Icons", "---",
        "Open…", "Pin to the Screen…", "---", "Capture History…", "---", "About Pelmot…", "Check for Updates…",
        "Settings…", "---", "Quit"};
    EXPECT_EQ(titles(StatusMenuModel::build({})), expected);
}

TEST_F(StatusMenuModelTest, ShowsAtMostTheFiveNewestCaptures)
{
    // Five is the limit itself and seven is past it: with seven, "Capture 5" and "Capture 6" must
    // be gone, leaving the separator right after "Capture 4" as with five.
    for (int count : {5, 7}) {
        StatusMenuState state;
        state.history = history(count);
        const auto menu = StatusMenuModel::build(state);
        const QStringList all = titles(menu);
        const qsizetype first = all.indexOf(QStringLiteral("Capture 0"));
        // A missing title gives -1, which must not reach the indexing below.
        ASSERT_GE(first, 0);
        EXPECT_EQ(all.mid(first, 6), (QStringList{"Capture 0", "Capture 1", "Capture 2", "Capture 3", "Capture 4", "---"}));
        EXPECT_EQ(all.at(first + 6), QStringLiteral("About Pelmot…"));
        const StatusMenuEntry& recent = menu[size_t(first)];
        EXPECT_EQ(recent.action, StatusMenuAction::restoreRecent);
        EXPECT_EQ(recent.representedObject.toUrl(), state.history.first().url);
        ASSERT_EQ(recent.submenu.size(), 4u);
        EXPECT_EQ(recent.submenu[3].action, StatusMenuAction::annotateRecent);
    }
}

// In Ukrainian a title is its key's word from the merged tables, as everywhere else the key shows.
TEST_F(StatusMenuModelTest, UkrainianTitlesAreTheMergedTablesWords)
{
    L10n::setLanguage(AppLanguage::uk);
    StatusMenuState state;
    state.history = history(1);
    const auto menu = StatusMenuModel::build(state);
    const QStringList all = titles(menu);
    for (const char* title : {"Знімок області", "Запис екрана", "Сховати значки на робочому столі"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(title))) << title;
    // A capture's title comes from its file name, so it is the same in every language and still
    // finds the entry.
    const qsizetype recent = all.indexOf(QStringLiteral("Capture 0"));
    ASSERT_GE(recent, 0);
    EXPECT_EQ(titles(menu[size_t(recent)].submenu),
              (QStringList{"Відкрити", "Копіювати", "Показати в теці", "Анотації"}));
}

TEST_F(StatusMenuModelTest, KeyEquivalentsMirrorTheStoredShortcuts)
{
    StatusMenuState state;
    // The modifiers arrive as a number: 2048 | 512 must come out as Alt and Shift, and 256 as
    // Meta. Commands without a stored shortcut return nothing and must show no key.
    state.shortcutFor = [](AppCommand command) -> std::optional<MenuKeyEquivalent> {
        switch (command) {
        case AppCommand::captureArea:
            return MenuKeyEquivalent{QStringLiteral("5"), 2048 | 512};
        case AppCommand::captureFullscreen:
            return MenuKeyEquivalent{QStringLiteral("Space"), 256};
        case AppCommand::openSettings:
            return MenuKeyEquivalent{QStringLiteral("X"), 4096};
        default:
            return std::nullopt;
        }
    };
    const auto menu = StatusMenuModel::build(state);
    // Entries are looked up by the command they carry, so the lookup does not depend on titles or
    // order.
    const auto find = [&](AppCommand command) {
        return *std::find_if(menu.begin(), menu.end(), [&](const StatusMenuEntry& e) {
            return e.representedObject == QVariant(AppCommands::rawValue(command));
        });
    };
    EXPECT_EQ(find(AppCommand::captureArea).keyEquivalent, QStringLiteral("5"));
    EXPECT_EQ(find(AppCommand::captureArea).modifiers, Qt::AltModifier | Qt::ShiftModifier);
    // Only a single character can be a key equivalent. "Space" leaves it empty, while the
    // modifiers stay and shortcutText still spells out the whole shortcut.
    EXPECT_EQ(find(AppCommand::captureFullscreen).keyEquivalent, QString()) << "a key name longer than one character";
    EXPECT_EQ(find(AppCommand::captureFullscreen).modifiers, Qt::MetaModifier);
    // The stored X is ignored here, in the key as well as in the text shown.
    EXPECT_EQ(find(AppCommand::openSettings).keyEquivalent, QStringLiteral(",")) << "Settings keeps its own key";
    EXPECT_EQ(find(AppCommand::allInOne).keyEquivalent, QString());
    // What the menu shows, in the same words as everywhere else.
    EXPECT_EQ(find(AppCommand::captureArea).shortcutText, QStringLiteral("Alt+Shift+5"));
    EXPECT_EQ(find(AppCommand::captureFullscreen).shortcutText, QStringLiteral("Super+Space"));
    EXPECT_EQ(find(AppCommand::openSettings).shortcutText, QStringLiteral("Ctrl+,"));
    EXPECT_EQ(find(AppCommand::allInOne).shortcutText, QString());
}

TEST_F(StatusMenuModelTest, StateDependentItems)
{
    StatusMenuState state;
    state.readyUpdateVersion = QStringLiteral("2.1");
    state.checkingForUpdates = true;
    state.desktopIconsHidden = true;
    state.cloudSignedIn = true;
    state.showRecentUploads = true;
    // There are captures to show, so their absence below comes from showRecentUploads and not from
    // an empty history.
    state.history = history(3);
    const auto menu = StatusMenuModel::build(state);
    const QStringList all = titles(menu);
    EXPECT_EQ(all.first(), QStringLiteral("Install Update — Pelmot 2.1…"));
    EXPECT_TRUE(all.contains(QStringLiteral("Show Desktop Icons")));
    // Found by its action, because the title changes while a check is running.
    const auto checking = std::find_if(menu.begin(), menu.end(), [](auto& e) { return e.action == StatusMenuAction::checkForUpdates; });
    EXPECT_EQ(checking->title, QStringLiteral("Checking for Updates…"));
    EXPECT_FALSE(checking->enabled);
    EXPECT_FALSE(all.contains(QStringLiteral("Capture 0"))) << "uploads replace the recent captures";
    const qsizetype view = all.indexOf(QStringLiteral("View All Uploads…"));
    EXPECT_EQ(all.at(view - 1), QStringLiteral("---"));
    EXPECT_EQ(all.at(view + 1), QStringLiteral("---"));
}

TEST_F(StatusMenuModelTest, VideoAndGifItemsCarryBadges)
{
    StatusMenuState state;
    state.history = history(1, QStringLiteral("gif")) + history(1, QStringLiteral("mp4"));
    // Only the mp4 gets a duration, which becomes its badge. The mov appended next has none and
    // falls back to "Video".
    state.history[1].duration = QStringLiteral("1:05");
    state.history.append(history(1, QStringLiteral("mov")));
    const auto menu = StatusMenuModel::build(state);
    // The recent captures stand next to each other in history order, so the iterator's offsets 0,
    // 1 and 2 are the gif, the mp4 and the mov.
    const auto recent = std::find_if(menu.begin(), menu.end(), [](auto& e) { return e.action == StatusMenuAction::restoreRecent; });
    EXPECT_EQ(recent[0].badge, QStringLiteral("GIF"));
    EXPECT_EQ(recent[0].symbol, QStringLiteral("video"));
    EXPECT_EQ(recent[1].badge, QStringLiteral("1:05"));
    EXPECT_EQ(recent[2].badge, QStringLiteral("Video"));
}

TEST(StatusMenuTitles, LongTitlesKeepTheirEnds)
{
    const QString thirty(30, QLatin1Char('a'));
    EXPECT_EQ(StatusMenuModel::shortenedTitle(thirty), thirty);
    // One character over the limit of 30: the first 14 and last 14 stay around the ellipsis, so
    // "OPQ" drops out and the result has 14 + 1 + 14 = 29 characters.
    const QString thirtyOne = QStringLiteral("abcdefghijklmnOPQRSTUVWXYZ01234");
    EXPECT_EQ(StatusMenuModel::shortenedTitle(thirtyOne), QStringLiteral("abcdefghijklmn…RSTUVWXYZ01234").left(14) + "…" + thirtyOne.right(14));
    EXPECT_EQ(StatusMenuModel::shortenedTitle(thirtyOne).size(), 29);
    // Combining accents count with their letter.
    QString accented;
    // Each letter takes two QChars, so 31 letters are 62 QChars, and the 14 letters kept at each
    // end are the 28 that left and right take below.
    for (int i = 0; i < 31; ++i)
        accented += QStringLiteral("e\u0301");
    const QString shortened = StatusMenuModel::shortenedTitle(accented);
    EXPECT_EQ(shortened, accented.left(28) + QStringLiteral("…") + accented.right(28));
}

} // namespace
