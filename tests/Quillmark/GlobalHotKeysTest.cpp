// ctest-labels: x11
#include "Platform/Defaults.h"
#include "Quillmark/Shared/HotKeyCenter.h"
#include "Quillmark/Shared/KeyNames.h"
#include "Quillmark/Onboarding/ScreenshotKeysTakeover.h"
#include "Quillmark/Shared/ShortcutStore.h"
#include "Quillmark/Shell/StatusMenuModel.h"

#include "support/KeyboardTesting.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;
using Group = HotKeyCenter::Group;

namespace {

// Adds 2048 for Alt and 512 for Shift. In the same scheme 256 is Super and 4096 is Ctrl, as the
// modifier cases further down spell out.
constexpr quint32 optionShift = 2560;
// Key codes given to the centre use one fixed numbering, in which the 4 key is 21, Escape 53 and
// F12 111, whatever layout is loaded.
constexpr quint32 f12 = 111;
// The X server's own number for the key that the centre calls 21. The two numberings must not be
// mixed: this one goes to the rival client's grabs, 21 to registerHotKey.
constexpr quint8 xKey4 = 13; // the 4 key of the test display's evdev keyboard

// Presses on the test display are checked against a sentinel key registered in the overlay
// group: key events arrive in order, so once the sentinel's press has come, an earlier press
// that did nothing never will.
class GlobalHotKeysTest : public ::testing::Test {
protected:
    // The sentinel sits in the overlay group, so a test may drop the shortcuts group and still use
    // type(). A test that drops the overlay group loses it and has to bring a sentinel of its own.
    void SetUp() override
    {
        ASSERT_TRUE(center().registerHotKey(f12, 0, Group::overlay, [this] { ++sentinel; }));
    }
    // The centre is shared by the whole process and outlives each test. A registration left behind
    // would keep its key from the next test and hold an action that captures a fixture already
    // destroyed.
    void TearDown() override
    {
        center().unregisterAll(Group::shortcuts);
        center().unregisterAll(Group::overlay);
    }

    static HotKeyCenter& center() { return HotKeyCenter::shared(); }

    // Types the keys, then the sentinel, and returns once the sentinel's press has run.
    bool type(const QString& keys)
    {
        // Read before any key is sent, so that the wait below is for this call's sentinel press
        // and not for one counted earlier.
        const int before = sentinel;
        // False means that xdotool failed or the sentinel did not answer in time, so callers
        // assert on it: without that, an expectation that nothing happened could pass merely
        // because no key arrived.
        return xdotool({QStringLiteral("key"), keys}) && xdotool({QStringLiteral("key"), QStringLiteral("F12")})
            && waitUntil([&] { return sentinel > before; });
    }

    // Returns once the sentinel answers again, which after a keyboard change it does only when the
    // grabs have been redone for the new key codes.
    bool regrabbed()
    {
        // A press sent before the grabs are redone is lost for good, so waiting longer on one
        // press would not help. The key is sent again each round, up to 20 times with 500 ms for
        // each, about ten seconds in all.
        for (int attempt = 0; attempt < 20; ++attempt) {
            const int before = sentinel;
            if (!xdotool({QStringLiteral("key"), QStringLiteral("F12")}))
                return false;
            if (waitUntil([&] { return sentinel > before; }, std::chrono::milliseconds(500)))
                return true;
        }
        return false;
    }

    QTemporaryDir folder;
    // Must stay declared after folder, whose path its initialiser uses. Each test gets a fresh
    // settings file, so shortcuts changed in one test do not carry over to another.
    platform::Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    int sentinel = 0;
};

} // namespace

TEST_F(GlobalHotKeysTest, APressedShortcutReachesPerformUntilItIsUnregistered)
{
    std::vector<AppCommand> performed;
    // Held by pointer so that the test can destroy the store halfway through, while the centre
    // lives on.
    auto shortcuts = std::make_unique<ShortcutStore>(defaults);
    shortcuts->setPerform([&](AppCommand command) { performed.push_back(command); });
    shortcuts->registerHotKeys();
    EXPECT_TRUE(shortcuts->conflicts().empty());

    ASSERT_TRUE(type(QStringLiteral("alt+shift+4")));
    ASSERT_TRUE(type(QStringLiteral("alt+shift+5")));
    ASSERT_TRUE(type(QStringLiteral("4")));           // without the modifiers it is an ordinary key
    ASSERT_TRUE(type(QStringLiteral("alt+4")));       // and with fewer of them too
    ASSERT_TRUE(type(QStringLiteral("ctrl+alt+shift+4"))); // and with more
    // Five combinations were typed and two may be recorded. Comparing the whole list also catches
    // a wrong order, a repeat, or a command run by one of the three near misses.
    EXPECT_EQ(performed, (std::vector<AppCommand>{AppCommand::captureArea, AppCommand::allInOne}));

    performed.clear();
    shortcuts->setIsRecording(true);
    ASSERT_TRUE(type(QStringLiteral("alt+shift+4")));
    EXPECT_TRUE(performed.empty()) << "recording takes every shortcut off the desktop";
    // No registerHotKeys() follows: ending the recording has to bring the shortcuts back by
    // itself.
    shortcuts->setIsRecording(false);
    ASSERT_TRUE(type(QStringLiteral("alt+shift+4")));
    EXPECT_EQ(performed, std::vector<AppCommand>{AppCommand::captureArea});

    // A moved combination runs its new command.
    performed.clear();
    // Key 21 with Alt+Shift belonged to captureArea until now. The single entry expected below
    // shows both that the new command runs without another registerHotKeys() and that the old one
    // no longer does.
    shortcuts->set(HotKey{21, optionShift}, AppCommand::captureFullscreen);
    ASSERT_TRUE(type(QStringLiteral("alt+shift+4")));
    EXPECT_EQ(performed, std::vector<AppCommand>{AppCommand::captureFullscreen});

    performed.clear();
    // Goes to the centre directly, without telling the store, so it is the centre's own removal
    // that is tested.
    center().unregisterAll(Group::shortcuts);
    ASSERT_TRUE(type(QStringLiteral("alt+shift+4")));
    EXPECT_TRUE(performed.empty());

    // The actions hold the store weakly: once it is gone a press does nothing.
    shortcuts->registerHotKeys();
    shortcuts.reset();
    ASSERT_TRUE(type(QStringLiteral("alt+shift+4")));
    EXPECT_TRUE(performed.empty());
}

TEST_F(GlobalHotKeysTest, ACombinationAnotherClientHoldsIsAConflictWhileTheOthersRegister)
{
    std::vector<AppCommand> performed;
    ShortcutStore shortcuts(defaults);
    shortcuts.setPerform([&](AppCommand command) { performed.push_back(command); });
    {
        // Holds Alt+Shift+4 only for this block. The store must be registered while the grab is in
        // place, and again after the block, to see the conflict come and go.
        OtherClientKeyGrab other(xKey4, XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1);
        ASSERT_TRUE(other.isHeld());
        shortcuts.registerHotKeys();
        EXPECT_EQ(shortcuts.conflicts(), std::set<AppCommand>{AppCommand::captureArea});
        ASSERT_TRUE(type(QStringLiteral("alt+shift+5")));
        EXPECT_EQ(performed, std::vector<AppCommand>{AppCommand::allInOne});

        // The refused combination was given back in every lock state, not only where it clashed.
        OtherClientKeyGrab withCapsLock(xKey4, XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK);
        EXPECT_TRUE(withCapsLock.isHeld());
    }
    // Registering again tries every shortcut afresh, and the conflict noted earlier must not
    // linger in the set.
    shortcuts.registerHotKeys();
    EXPECT_TRUE(shortcuts.conflicts().empty());
    performed.clear();
    ASSERT_TRUE(type(QStringLiteral("alt+shift+4")));
    EXPECT_EQ(performed, std::vector<AppCommand>{AppCommand::captureArea});
}

TEST_F(GlobalHotKeysTest, ACombinationIsRegisteredOnceAndAnAbsentKeyNever)
{
    int presses = 0;
    EXPECT_TRUE(center().registerHotKey(21, optionShift, Group::shortcuts, [&] { ++presses; }));
    // The duplicate is refused although it names another group: a combination is unique across the
    // centre, not within a group.
    EXPECT_FALSE(center().registerHotKey(21, optionShift, Group::overlay, [] {}));
    EXPECT_FALSE(center().registerHotKey(52, 0, Group::overlay, [] {})) << "no key has code 52";
    ASSERT_TRUE(type(QStringLiteral("alt+shift+4")));
    EXPECT_EQ(presses, 1) << "the refused duplicate did not take the first one's grab with it";
}

TEST_F(GlobalHotKeysTest, KeysRegisteredTogetherAreEachAnsweredAsIfAlone)
{
    std::vector<QString> pressed;
    // The name is captured by value because it is a parameter that is gone once the helper
    // returns; the literal it points to lasts. The list is captured by reference and must outlive
    // the registrations.
    const auto binding = [&](quint32 keyCode, quint32 modifiers, const char* name) {
        return HotKeyCenter::Binding{.keyCode = keyCode, .carbonModifiers = modifiers, .onPress = [&pressed, name] {
            pressed.push_back(QString::fromLatin1(name));
        }};
    };
    OtherClientKeyGrab other(xKey4, XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1);
    ASSERT_TRUE(other.isHeld());
    const std::vector<bool> granted = center().registerHotKeys(Group::overlay, {
        binding(53, 0, "Escape"),
        binding(21, optionShift, "held by another client"),
        binding(52, 0, "absent from the keyboard"),
        binding(53, 0, "twice in the same list"),
        binding(f12, 0, "registered before"),
        binding(49, 0, "space"),
    });
    // One answer for each binding, in the order given. The first Escape is granted and the second
    // refused as its duplicate, F12 clashes with the fixture's sentinel, and space is still
    // granted after four refusals in a row.
    EXPECT_EQ(granted, (std::vector<bool>{true, false, false, false, false, true}));

    for (const char* keys : {"Escape", "space", "alt+shift+4"})
        ASSERT_TRUE(type(QString::fromLatin1(keys)));
    EXPECT_EQ(pressed, (std::vector<QString>{QStringLiteral("Escape"), QStringLiteral("space")}));
    // The refused combination was given back in every lock state, not only where it clashed.
    OtherClientKeyGrab withCapsLock(xKey4, XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK);
    EXPECT_TRUE(withCapsLock.isHeld());
}

TEST_F(GlobalHotKeysTest, GroupsUnregisterSeparately)
{
    int escapes = 0, shortcutPresses = 0;
    ASSERT_TRUE(center().registerHotKey(53, 0, Group::overlay, [&] { ++escapes; }));
    ShortcutStore shortcuts(defaults);
    shortcuts.setPerform([&](AppCommand) { ++shortcutPresses; });
    shortcuts.registerHotKeys();

    center().unregisterAll(Group::shortcuts);
    ASSERT_TRUE(type(QStringLiteral("alt+shift+4")));
    ASSERT_TRUE(type(QStringLiteral("Escape")));
    EXPECT_EQ(shortcutPresses, 0);
    EXPECT_EQ(escapes, 1);

    shortcuts.registerHotKeys();
    ASSERT_TRUE(center().registerHotKey(f12, 512, Group::shortcuts, [this] { ++sentinel; }));
    center().unregisterAll(Group::overlay);
    const int before = sentinel;
    // Sent in one call with the sentinel last, so once it has answered, the two presses before it
    // have been dealt with.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape"), QStringLiteral("alt+shift+4"),
                         QStringLiteral("shift+F12")}));
    ASSERT_TRUE(waitUntil([&] { return sentinel > before; }));
    // Still the one press from the first half: the Escape just typed found no registration.
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(shortcutPresses, 1);
}

TEST_F(GlobalHotKeysTest, ModifiersMapToTheirPCKeys)
{
    // Together with the lone 512 used for Shift+F12 above, the sums pin down each bit: 256 is
    // Super, and 4096 with 2048 gives Ctrl and Alt. The row with 0 checks that a bare key works
    // too.
    const struct {
        quint32 carbonModifiers;
        const char* keys;
    } cases[] = {
        {256 + 512, "super+shift+4"},
        {4096 + 2048, "ctrl+alt+4"},
        {4096 + 2048 + 512 + 256, "ctrl+alt+shift+super+4"},
        {0, "4"},
    };
    for (const auto& c : cases) {
        int presses = 0;
        ASSERT_TRUE(center().registerHotKey(21, c.carbonModifiers, Group::shortcuts, [&] { ++presses; })) << c.keys;
        ASSERT_TRUE(type(QString::fromLatin1(c.keys)));
        EXPECT_EQ(presses, 1) << c.keys;
        // Needed in each round, since the action refers to a counter that ends with the round.
        // Using the shortcuts group leaves the sentinel registered.
        center().unregisterAll(Group::shortcuts);
    }
}

TEST_F(GlobalHotKeysTest, LockKeysNeitherBlockNorRepeatAHotKey)
{
    int presses = 0, releases = 0;
    ASSERT_TRUE(center().registerHotKey(21, optionShift, Group::shortcuts, [&] { ++presses; }, [&] { ++releases; }));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock"), QStringLiteral("Num_Lock")}));
    const bool typed = type(QStringLiteral("alt+shift+4"));
    // Switches both locks off again before the result is asserted, so that a failure does not
    // leave them on for the tests that follow.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock"), QStringLiteral("Num_Lock")}));
    ASSERT_TRUE(typed);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 1);

    // Held past the repeat delay, then let go modifiers first: still one press and one release.
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("alt+shift+4")}));
    // The condition is never true, so this simply lets 1200 ms pass with the keys down, long
    // enough for the server to start repeating the key.
    waitUntil([] { return false; }, std::chrono::milliseconds(1200));
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("alt+shift")}));
    // By now Alt and Shift are up, so this release no longer matches the registered modifiers, yet
    // it must still count as the end of the press.
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("4")}));
    // Wanted here for its wait on the sentinel: when it returns, the repeats and the release
    // before it have been handled. The totals of 2 are one from the lock keys part and one from
    // the long hold.
    ASSERT_TRUE(type(QString()));
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(releases, 2);
}

TEST_F(GlobalHotKeysTest, KeyNamesFollowTheLayoutWhileShortcutsKeepTheirKeys)
{
    const HotKey captureArea{21, optionShift};
    EXPECT_EQ(captureArea.displayString(), QStringLiteral("Alt+Shift+4"));
    EXPECT_EQ(KeyNames::name(0), QStringLiteral("A"));
    EXPECT_EQ(KeyNames::name(12), QStringLiteral("Q"));
    EXPECT_EQ(KeyNames::name(122), QStringLiteral("F1"));
    EXPECT_EQ(KeyNames::name(105), QStringLiteral("Print")) << "named though it types no character";

    int presses = 0;
    ASSERT_TRUE(center().registerHotKey(21, optionShift, Group::shortcuts, [&] { ++presses; }));
    {
        ScopedKeyboardLayout french({QStringLiteral("fr")});
        ASSERT_TRUE(french.isApplied());
        // The new keymap reaches this process some time after it is applied, so the first name is
        // waited for. Once key 12 has gone from Q to A, the names below can be compared at once.
        ASSERT_TRUE(waitUntil([] { return KeyNames::name(12) == QStringLiteral("A"); }));
        EXPECT_EQ(KeyNames::name(0), QStringLiteral("Q"));
        EXPECT_EQ(KeyNames::name(49), QStringLiteral("Space"));
        EXPECT_EQ(KeyNames::name(36), QStringLiteral("Return"));
        EXPECT_EQ(captureArea.displayString(), QStringLiteral("Alt+Shift+'"));
        // The French layout types an apostrophe on the same key.
        ASSERT_TRUE(type(QStringLiteral("alt+shift+apostrophe")));
        // The count shows that the registration followed the physical key: it was made as
        // Alt+Shift+4 and fires under its French name without being registered again.
        EXPECT_EQ(presses, 1);
    }
    EXPECT_TRUE(waitUntil([] { return KeyNames::name(12) == QStringLiteral("Q"); }));
}

TEST_F(GlobalHotKeysTest, UnderACyrillicLayoutTheMenuAndTheShortcutsCardNameLatinLetters)
{
    ShortcutStore shortcuts(defaults);
    StatusMenuState state;
    state.shortcutFor = [&](AppCommand command) -> std::optional<MenuKeyEquivalent> {
        const auto hotKey = shortcuts.hotKey(command);
        return hotKey ? std::optional(MenuKeyEquivalent::of(*hotKey)) : std::nullopt;
    };
    // The first keyboard has no Latin layout to take letters from, the second has one that is not
    // active. Both must give the same names.
    const QStringList keyboards[] = {
        {QStringLiteral("-layout"), QStringLiteral("ua")},
        // The first layout is the active one, the Latin one comes second.
        {QStringLiteral("-layout"), QStringLiteral("ua,us")},
    };
    for (const QStringList& keyboard : keyboards) {
        SCOPED_TRACE(keyboard.join(u' ').toStdString());
        ScopedKeyboardLayout layout(keyboard);
        ASSERT_TRUE(layout.isApplied());
        // H is Р in the Ukrainian layout.
        ASSERT_TRUE(waitUntil([] { return KeyNames::name(4) == QStringLiteral("H"); }))
            << KeyNames::name(4).toStdString();
        QStringList shown;
        for (const StatusMenuEntry& entry : StatusMenuModel::build(state))
            if (!entry.shortcutText.isEmpty())
                shown << entry.shortcutText;
        // The exact list in menu order, so a shortcut that is missing, moved or named with a
        // Cyrillic letter fails.
        EXPECT_EQ(shown, (QStringList{"Alt+Shift+5", "Alt+Shift+4", "Alt+Shift+6", "Alt+Shift+3", "Alt+Shift+W",
                                      "Alt+Shift+S", "Alt+Shift+T", "Alt+Shift+O", "Alt+Shift+R",
                                      "Alt+Shift+H", "Ctrl+,", "Ctrl+Q"}));
        EXPECT_TRUE(ScreenshotKeysTakeover::desktopKeys().endsWith(QStringLiteral("Ctrl+Alt+Shift+R")))
            << ScreenshotKeysTakeover::desktopKeys().toStdString();
    }
}

TEST_F(GlobalHotKeysTest, ShortcutsKeepWorkingWhenTheKeyboardChanges)
{
    std::vector<AppCommand> performed;
    ShortcutStore shortcuts(defaults);
    shortcuts.setPerform([&](AppCommand command) { performed.push_back(command); });
    shortcuts.registerHotKeys();
    ASSERT_TRUE(type(QStringLiteral("alt+shift+3")));
    ASSERT_EQ(performed, std::vector<AppCommand>{AppCommand::captureFullscreen});

    const struct {
        const char* what;
        QStringList setxkbmap;
    } keyboards[] = {
        {"another layout", {QStringLiteral("-layout"), QStringLiteral("de")}},
        // The same layout again: the server still sends a new keymap.
        {"the same layout again", {QStringLiteral("-layout"), QStringLiteral("us")}},
        // Another keyboard, whose keys have other key codes: 3 is 11 there, not 12.
        {"other key codes", {QStringLiteral("-keycodes"), QStringLiteral("xfree98"), QStringLiteral("-layout"),
                             QStringLiteral("us")}},
    };
    for (const auto& keyboard : keyboards) {
        performed.clear();
        // Undone at the end of each round, so every case starts from the original keyboard, and
        // the grabs have to survive the way back as well as the change.
        ScopedKeyboardLayout changed(keyboard.setxkbmap);
        ASSERT_TRUE(changed.isApplied()) << keyboard.what;
        // The grabs are redone on a later turn of the event loop, after the last notice.
        ASSERT_TRUE(regrabbed()) << keyboard.what;
        ASSERT_TRUE(type(QStringLiteral("alt+shift+3"))) << keyboard.what;
        EXPECT_EQ(performed, std::vector<AppCommand>{AppCommand::captureFullscreen}) << keyboard.what;
    }
    ASSERT_TRUE(regrabbed());
    performed.clear();
    ASSERT_TRUE(type(QStringLiteral("alt+shift+3")));
    EXPECT_EQ(performed, std::vector<AppCommand>{AppCommand::captureFullscreen}) << "and after the keyboard is back";
}

TEST_F(GlobalHotKeysTest, KeypadKeysNameWhatTheyTypeWithNumLock)
{
    // Keypad keys have codes of their own but get the plain character as their name. Key 83
    // therefore shows as Alt+Shift+1 below, with nothing to mark it as a keypad key.
    const struct {
        quint32 keyCode;
        const char* name;
    } keys[] = {{83, "1"}, {92, "9"}, {82, "0"}, {69, "+"}, {78, "-"}, {67, "*"}, {75, "/"}, {65, "."}};
    for (const auto& key : keys)
        EXPECT_EQ(KeyNames::name(key.keyCode), QString::fromLatin1(key.name)) << key.keyCode;
    EXPECT_EQ((HotKey{83, optionShift}).displayString(), QStringLiteral("Alt+Shift+1"));
}
