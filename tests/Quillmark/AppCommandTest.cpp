// ctest-labels: unit
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Platform/Symbols.h"
#include "Quillmark/Shared/AppCommand.h"
#include "Quillmark/Shell/LaunchOptions.h"

#include <gtest/gtest.h>

#include <set>

using namespace pelmot;

namespace {

// Pins down the fixed texts and orders that commands and launch arguments depend on. A command
// goes to its raw text and back, has a known symbol, a place in the configurable list and a menu
// title. Launch arguments are parsed into one options value, and the text of the scrolling test
// area is turned into a rectangle by a separate step. The checks use literal values, so renaming
// or reordering a command shows up here.
TEST(AppCommand, RawValuesAreStableAndMatchedExactly)
{
    std::set<QString> seen;
    for (AppCommand command : AppCommands::allCases()) {
        const QString raw = AppCommands::rawValue(command);
        // The second member of the insert result is false for a text already in the set, so two
        // commands sharing one raw value fail here.
        EXPECT_TRUE(seen.insert(raw).second) << raw.toStdString();
        EXPECT_EQ(AppCommands::fromRawValue(raw), command);
        EXPECT_TRUE(platform::Symbols::isKnown(AppCommands::symbol(command))) << raw.toStdString();
    }
    // A new command changes this number, and needs a raw value and a known symbol to pass the loop
    // above.
    EXPECT_EQ(seen.size(), 25u);
    EXPECT_EQ(AppCommands::fromRawValue(QStringLiteral("pin")), AppCommand::pinFromFile);
    EXPECT_EQ(AppCommands::rawValue(AppCommand::recordGIF), QStringLiteral("record-gif"));
    // Matching neither folds case nor trims spaces, and the enumerator's own name, as in
    // "pinFromFile", is not its raw value.
    for (const char* bad : {"Pin", "pin ", "pinFromFile", "capture-Area", ""})
        EXPECT_FALSE(AppCommands::fromRawValue(QString::fromLatin1(bad))) << bad;
}

TEST(AppCommand, ConfigurableListEndsWithTheFileAndClipboardCommands)
{
    // Positions count from zero, so the three file and clipboard commands stand at 21 to 23, right
    // after the annotation tool.
    const auto& configurable = AppCommands::configurable();
    EXPECT_EQ(configurable.front(), AppCommand::allInOne);
    EXPECT_EQ(configurable[20], AppCommand::openAnnotate);
    EXPECT_EQ(configurable[21], AppCommand::pinFromFile);
    EXPECT_EQ(configurable[22], AppCommand::openFromClipboard);
    EXPECT_EQ(configurable[23], AppCommand::pinFromClipboard);
    EXPECT_EQ(std::count(configurable.begin(), configurable.end(), AppCommand::openSettings), 0);
}

TEST(AppCommand, MenuTitlesDifferFromTitlesOnlyWhereListed)
{
    L10n::setLanguage(AppLanguage::en);
    EXPECT_EQ(AppCommands::menuTitle(AppCommand::openAnnotate), QStringLiteral("Open…"));
    EXPECT_EQ(AppCommands::localizedTitle(AppCommand::openAnnotate), QStringLiteral("Open Annotation Tool"));
    EXPECT_EQ(AppCommands::menuTitle(AppCommand::captureText), QStringLiteral("Capture Text (OCR)"));
    EXPECT_EQ(AppCommands::menuTitle(AppCommand::toggleDesktopIcons), QStringLiteral("Hide Desktop Icons"));
    EXPECT_EQ(AppCommands::menuTitle(AppCommand::openSettings), QStringLiteral("Settings…"));
    // Takes the language entry out of the shared defaults, so that it does not reach later tests.
    platform::Defaults::standard().remove(QString::fromLatin1(L10n::defaultsKey));
}

TEST(LaunchOptions, FlagsAreExactFirstOccurrenceAndNeedTheirValue)
{
    // Puts a program path first, as in a real argument list, so the flags start at index 1.
    const auto parse = [](QStringList args) {
        args.prepend(QStringLiteral("/usr/bin/pelmot"));
        return LaunchOptions::parse(args);
    };
    // A repeated flag keeps its first value, and a flag that ends the list without its value
    // counts as not given.
    EXPECT_EQ(parse({"--export-icon", "/tmp/icons", "--export-icon", "/other"}).exportIconFolder, QStringLiteral("/tmp/icons"));
    EXPECT_FALSE(parse({"--export-icon"}).exportIconFolder);
    EXPECT_FALSE(parse({"--settings-tab"}).settingsTab);
    EXPECT_FALSE(parse({"--Open-settings"}).openSettings);

    // Flags that take a value use up the next argument. The URL scheme is matched in either case
    // and its text kept as typed, while the http address and the unknown flag are passed over
    // without spoiling the rest.
    const LaunchOptions both = parse({"--open-settings", "--settings-tab", "About", "--onboarding", "--show-card",
                                      "/tmp/a.png", "--scrolling-test", "0,0,100,200", "--show-status-menu",
                                      "PELMOT://capture-area", "http://x", "--unknown"});
    EXPECT_TRUE(both.openSettings);
    EXPECT_EQ(both.settingsTab, QStringLiteral("About"));
    EXPECT_TRUE(both.onboarding);
    EXPECT_EQ(both.showCardPath, QStringLiteral("/tmp/a.png"));
    EXPECT_EQ(both.scrollingTestRect, QStringLiteral("0,0,100,200"));
    EXPECT_TRUE(both.showStatusMenu);
    EXPECT_EQ(both.urls, QStringList{QStringLiteral("PELMOT://capture-area")});
    EXPECT_FALSE(both.installUpdateWhenReady);
}

TEST(LaunchOptions, TheScrollingTestAreaNeedsExactlyFourNumbers)
{
    // Pieces that are empty or no number are dropped before counting: "10,20,x,300,400" has five
    // pieces but four numbers, so it gives a rectangle. Five real numbers are one too many, and
    // three too few.
    const struct {
        const char* value;
        std::optional<Rect> area;
    } cases[] = {
        {"10,20,300,400", Rect(10, 20, 300, 400)},
        {"10,,20,300,400", Rect(10, 20, 300, 400)},
        {"10,20,x,300,400", Rect(10, 20, 300, 400)},
        {",1.5,-2,3e2,4,", Rect(1.5, -2, 300, 4)},
        {"10,20,300", std::nullopt},
        {"10,20,300,400,500", std::nullopt},
        {"", std::nullopt},
        // Not numbers a rectangle can have.
        {"nan,20,300,400", std::nullopt},
        {"10,inf,300,400", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(LaunchOptions::scrollingTestArea(QString::fromLatin1(c.value)), c.area);
    }
}

} // namespace
