// ctest-labels: gui
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Quillmark/Onboarding/ScreenshotKeysTakeover.h"
#include "Quillmark/Onboarding/SystemScreenshotShortcuts.h"
#include "Quillmark/Settings/ShortcutRecorder.h"
#include "Quillmark/Settings/ShortcutsPane.h"
#include "Quillmark/Settings/SystemKeysCard.h"
#include "Quillmark/Shared/KeyNames.h"
#include "Quillmark/Shared/ShortcutStore.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace pelmot;

namespace {

// The desktop's screenshot shortcuts as one switch, so that no test touches the real desktop.
class DesktopKeys final : public SystemScreenshotShortcuts {
public:
    // While this is false, `setEnabled` is still counted but changes nothing.
    bool reachable = true;
    bool on = true;
    int writes = 0;

    bool available() const override { return reachable; }
    // An unreachable desktop reports its keys as on, so the card cannot claim a take-over it has
    // no means to confirm.
    bool anyEnabled() const override { return !reachable || on; }
    void setEnabled(bool enabled) override
    {
        // Counted before the reachability check, so attempts show up even when they have no
        // effect.
        ++writes;
        if (reachable)
            on = enabled;
    }
};

// Open to the case table, whose steps take the fixture as an argument.
class ShortcutsPaneTest : public ::testing::Test {
public:
    // The expected texts are English, and the language is set through a static call that outlasts
    // a single fixture.
    void SetUp() override { L10n::setLanguage(AppLanguage::en); }

    // Separate from `SetUp` so that a test can arrange the desktop and the store first. Calling it
    // again replaces the pane.
    void build()
    {
        pane = std::make_unique<ShortcutsPane>(shortcuts, desktop);
        pane->show();
    }

    SystemKeysCard* card() const { return pane->findChild<SystemKeysCard*>(); }
    // Looks up by object name; a name that no button carries gives null.
    QPushButton* button(const char* name) const { return pane->findChild<QPushButton*>(QString::fromLatin1(name)); }
    // As std::string, so that a failure prints the texts.
    std::string text(const char* name) const { return pane->findChild<QLabel*>(QString::fromLatin1(name))->text().toStdString(); }
    std::string buttonText(const char* name) const { return button(name)->text().toStdString(); }

    // Binds the same keys as a take-over but goes through the store alone: the desktop is not
    // switched and nothing is saved under `savedKey`. That makes it the way to test a state
    // reached without the card.
    void takeOverByHand()
    {
        for (const auto& binding : ScreenshotKeysTakeover::mapping)
            shortcuts.set(binding.hotKey, binding.command);
    }

    // Each member is built from those above it. `pane` comes last and so is destroyed first, while
    // the store and the desktop it was given still exist.
    QTemporaryDir dir;
    platform::Defaults defaults{dir.filePath("defaults.json")};
    ShortcutStore shortcuts{defaults};
    DesktopKeys desktop;
    std::unique_ptr<ShortcutsPane> pane;
};

// Alt+Shift with the given key, the modifiers that the default shortcuts use.
HotKey optionShift(quint32 keyCode) { return {keyCode, 2560}; }

// One row of the table: `given` runs before the pane exists, `act` runs on the pane shown, and the
// remaining members hold the outcome expected afterwards.
struct CardCase {
    const char* name;
    // The desktop and the store before the pane is shown.
    std::function<void(ShortcutsPaneTest&)> given;
    // What the user does with the pane shown; nothing for the state it opens in.
    std::function<void(ShortcutsPaneTest&)> act;
    // True only when the desktop keys are off and the four commands hold the mapped keys; rows
    // below break each half in turn.
    bool takenOver;
    bool desktopOn;
    // Calls to `setEnabled`, so a row expecting 0 also proves that the desktop was left alone.
    int desktopWrites;
    // Anything further the case is about.
    std::function<void(const ShortcutStore&)> also = [](const ShortcutStore&) {};
};

} // namespace

// Runs each row through the same cycle of reset, arrange, build, act and compare. The card's title
// and button label are derived from `takenOver`, so a row does not spell them out.
TEST_F(ShortcutsPaneTest, TheCardFollowsTheDesktopAndTheStoreAndItsButtonsActThroughBoth)
{
    using T = ShortcutsPaneTest&;
    const auto nothing = [](T) {};
    // Both conditions for a take-over, reached without the card, so no record of earlier keys
    // exists.
    const auto inForce = [](T t) {
        t.desktop.on = false;
        t.takeOverByHand();
    };
    // The same button works in both directions: it takes the keys over when they are not held and
    // gives them back when they are.
    const auto pressCard = [](T t) { t.button("systemKeysButton")->click(); };
    const auto pressRestoreDefaults = [](T t) { t.button("restoreDefaults")->click(); };
    const std::vector<CardCase> cases{
        {"default shortcuts, desktop keys on", nothing, nothing, false, true, 0},
        {"every shortcut cleared, desktop keys off",
         [](T t) {
             // Desktop keys that are off are not enough while the commands lack the mapped keys.
             // The loop walks a copy of the map because `set` changes the store's own during the
             // iteration.
             t.desktop.on = false;
             for (const auto& [command, hotKey] : std::map(t.shortcuts.hotKeys()))
                 t.shortcuts.set(std::nullopt, command);
         },
         nothing, false, false, 0},
        {"four keys recorded by hand with the desktop keys off", inForce, nothing, true, false, 0},
        {"our keys bound but the desktop keeps its own", [](T t) { t.takeOverByHand(); }, nothing, false, true, 0},
        {"taking over", nothing, pressCard, true, false, 1,
         [](const ShortcutStore& s) {
             for (const auto& binding : ScreenshotKeysTakeover::mapping)
                 EXPECT_EQ(s.hotKey(binding.command), binding.hotKey);
         }},
        {"giving back without a record puts the four on their default keys", inForce, pressCard, false, true, 1,
         [](const ShortcutStore& s) {
             // With no record to go by, the four fall back to their defaults. `captureArea` is not
             // one of them and is checked to have kept its own.
             EXPECT_EQ(s.hotKey(AppCommand::captureFullscreen), optionShift(20));
             EXPECT_EQ(s.hotKey(AppCommand::captureWindow), optionShift(13));
             EXPECT_EQ(s.hotKey(AppCommand::captureArea), optionShift(21));
             EXPECT_EQ(s.hotKey(AppCommand::allInOne), optionShift(23));
             EXPECT_EQ(s.hotKey(AppCommand::recordScreen), optionShift(15));
         }},
        {"taking over and giving back restores the user's own keys",
         [](T t) {
             // Three states that a plain return to the defaults would lose: a changed key, a
             // cleared command, and Print held by a command outside the four. Taking over moves
             // Print from History to All-In-One, so giving back has to repair History too.
             t.shortcuts.set(HotKey{96, 4096}, AppCommand::captureWindow);
             t.shortcuts.set(std::nullopt, AppCommand::allInOne);
             t.shortcuts.set(HotKey{105, 0}, AppCommand::openHistory);
         },
         [pressCard](T t) {
             // The first press takes over and the second gives back, hence two desktop writes.
             pressCard(t);
             pressCard(t);
         },
         false, true, 2,
         [](const ShortcutStore& s) {
             EXPECT_EQ(s.hotKey(AppCommand::captureWindow), (HotKey{96, 4096}));
             // Still cleared, not put on its default key: the record also remembers that a command
             // had no shortcut.
             EXPECT_EQ(s.hotKey(AppCommand::allInOne), std::nullopt);
             EXPECT_EQ(s.hotKey(AppCommand::openHistory), (HotKey{105, 0})) << "Print was History's before";
             EXPECT_EQ(s.hotKey(AppCommand::captureFullscreen), optionShift(20));
             // The record is dropped once it has been used, so a later take-over starts from the
             // keys of that time.
             EXPECT_FALSE(s.defaults().contains(ScreenshotKeysTakeover::savedKey));
         }},
        {"another key for All-In-One ends the take-over at once", inForce,
         [](T t) { t.shortcuts.set(HotKey{0, 2560}, AppCommand::allInOne); }, false, false, 0},
        {"Restore Defaults ends the take-over but leaves the desktop keys off", inForce, pressRestoreDefaults, false, false, 0,
         [](const ShortcutStore& s) { EXPECT_EQ(s.hotKey(AppCommand::captureArea), ShortcutStore::defaultHotKey(AppCommand::captureArea)); }},
        {"desktop keys turned on elsewhere show when the pane is shown again", inForce,
         [](T t) {
             // The switch changes with no notice to the pane; hiding and showing it is what makes
             // the card read the desktop again.
             t.desktop.on = true;
             t.pane->hide();
             t.pane->show();
         },
         false, true, 0},
    };
    for (const CardCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by all rows, so shortcuts, saved record and desktop are reset
        // here. A record left by one row would change what giving back does in the next.
        shortcuts.restoreDefaults();
        defaults.remove(ScreenshotKeysTakeover::savedKey);
        // Overwrites the object in place, which also puts `writes` back to 0.
        desktop = DesktopKeys();
        // Has to precede `build`: several rows check the state that the card opens in.
        c.given(*this);
        build();
        c.act(*this);
        EXPECT_EQ(card()->takenOver(), c.takenOver);
        EXPECT_EQ(desktop.on, c.desktopOn);
        EXPECT_EQ(desktop.writes, c.desktopWrites);
        EXPECT_EQ(text("systemKeysTitle"), c.takenOver ? "Pelmot uses the desktop’s screenshot keys" : "Use the desktop’s screenshot keys for Pelmot");
        EXPECT_EQ(buttonText("systemKeysButton"), c.takenOver ? "Give the Keys Back" : "Use Instead of System");
        EXPECT_TRUE(button("systemKeysButton")->isEnabled());
        c.also(shortcuts);
    }
}

TEST_F(ShortcutsPaneTest, TheCardNamesTheKeysTheStoreGivesTheCommands)
{
    // R is named by the keyboard layout, which an offscreen test does not have.
    const std::string recordKeys = "Ctrl+Alt+Shift+" + KeyNames::name(15).toStdString();
    build();
    // The commands are still on their Alt+Shift defaults here, so the offer names the keys they
    // would get, not those they have.
    EXPECT_EQ(text("systemKeysSubtitle"),
              "Turns off the desktop’s screenshot keys and gives Print, Shift+Print, Alt+Print, " + recordKeys + " to Pelmot.");
    button("systemKeysButton")->click();
    ASSERT_TRUE(card()->takenOver());
    EXPECT_EQ(text("systemKeysSubtitle"),
              "The desktop’s screenshot keys are off. Print — All-In-One, Shift+Print — Capture Fullscreen, "
              "Alt+Print — Capture Window, " + recordKeys + " — Record Screen.");
}

TEST_F(ShortcutsPaneTest, WhereTheDesktopKeysAreOutOfReachTheOfferCannotBeTaken)
{
    // The four keys are bound below, so the unreachable desktop is the only thing that keeps the
    // card from showing a take-over.
    desktop.reachable = false;
    takeOverByHand();
    build();
    EXPECT_FALSE(card()->takenOver());
    EXPECT_EQ(text("systemKeysSubtitle"), "This desktop does not let Pelmot turn its screenshot shortcuts off.");
    EXPECT_FALSE(button("systemKeysButton")->isEnabled());

    L10n::setLanguage(AppLanguage::uk);
    // The texts are checked on a pane built under the new language, not on one that was open
    // during the switch.
    pane.reset();
    build();
    EXPECT_EQ(text("systemKeysTitle"), L("Use the desktop’s screenshot keys for Pelmot").toStdString());
    // If `L` handed back its English source, the comparison above would still pass; this one
    // demands a real translation.
    EXPECT_NE(text("systemKeysTitle"), "Use the desktop’s screenshot keys for Pelmot");
    EXPECT_NE(text("systemKeysSubtitle"), "This desktop does not let Pelmot turn its screenshot shortcuts off.");
    // Puts back the language for whichever test runs next in this process.
    L10n::setLanguage(AppLanguage::en);
}

TEST_F(ShortcutsPaneTest, RecordersFollowTheStoreAndRestoreDefaultsBringsItBack)
{
    build();
    const QList<ShortcutRecorder*> recorders = pane->findChildren<ShortcutRecorder*>();
    // Stops the test before `recorders[4]` could reach past the end of a shorter list.
    ASSERT_EQ(recorders.size(), 24) << "every command but Open Settings";
    // The first row of the Screenshots group, after the four of General.
    ShortcutRecorder* area = recorders[4];
    // Remembered rather than spelled out, so the test does not depend on how the default is
    // displayed.
    const std::string shown = area->text().toStdString();

    // Changed through the store, not the recorder, so the new text can only come from the recorder
    // following the store.
    shortcuts.set(std::nullopt, AppCommand::captureArea);
    EXPECT_EQ(area->text().toStdString(), "Record shortcut");
    button("restoreDefaults")->click();
    EXPECT_EQ(shortcuts.hotKey(AppCommand::captureArea), ShortcutStore::defaultHotKey(AppCommand::captureArea));
    EXPECT_EQ(area->text().toStdString(), shown);
    // Keeps the comparison above from passing on two empty texts.
    EXPECT_FALSE(shown.empty());
}
