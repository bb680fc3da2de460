// ctest-labels: x11
#include "Quillmark/Onboarding/ScreenshotKeysTakeover.h"

#include "Platform/Defaults.h"
#include "Platform/DesktopSettings.h"
#include "Quillmark/Onboarding/GnomeScreenshotShortcuts.h"
#include "Quillmark/Shared/ShortcutStore.h"
#include "support/KeyboardTesting.h"
#include "support/MemoryDesktopSettings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <map>

using namespace pelmot;
using namespace std::chrono_literals;

namespace {

// Both names are the keys under which the tests fill settings.schemas: this one holds lists of
// bindings, the one below a single text per key.
constexpr auto shell = "org.gnome.shell.keybindings";
constexpr auto mediaKeys = "org.gnome.settings-daemon.plugins.media-keys";
constexpr quint8 printKey = 107; // Print Screen on the test display's evdev keyboard

using MemorySettings = test::MemoryDesktopSettings;

// Work scheduled for later runs only when the test moves the clock past it.
struct FakeClock {
    std::chrono::milliseconds now{0};
    // Each entry holds an absolute time on this clock, not a delay: work asked for at 0 ms with a
    // delay of 1200 ms is stored as 1200.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> pending;

    // The returned function keeps a pointer to this clock, so the clock has to stay in place for
    // as long as anything may still schedule through it.
    ScreenshotKeysTakeover::Schedule schedule()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> work) { pending.emplace_back(now + delay, std::move(work)); };
    }
    void advance(std::chrono::milliseconds by)
    {
        // Time moves before the entries are looked at, so work due exactly at the new time runs:
        // an entry for 1200 stays at 1199 and runs at 1200.
        now += by;
        // Entries run in the order they were scheduled, not by due time. They run while the vector
        // is being walked, so the work itself must not schedule more on this clock.
        std::erase_if(pending, [this](auto& entry) {
            if (entry.first > now)
                return false;
            entry.second();
            return true;
        });
    }
};

// Declaration order matters here: the defaults file lies in the folder and the store reads those
// defaults, so each member is built after the one it needs and destroyed before it.
class ScreenshotKeysTakeoverTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    platform::Defaults defaults{folder.filePath("defaults.json")};
    ShortcutStore store{defaults};
    MemorySettings settings;
    FakeClock clock;

    void SetUp() override
    {
        // Values are GVariant text, as the desktop's settings hold them. The overview key is no
        // screenshot key and is there to show that its neighbours are left alone.
        settings.schemas[shell] = {{"show-screenshot-ui", "['Print']"}, {"screenshot", "['<Shift>Print']"},
            {"screenshot-window", "['<Alt>Print']"}, {"show-screen-recording-ui", "['<Ctrl><Shift><Alt>R']"},
            {"toggle-overview", "['<Super>s']"}};
        settings.defaults = {{"show-screenshot-ui", "['Print']"}, {"screenshot", "['<Shift>Print']"},
            {"screenshot-window", "['<Alt>Print']"}, {"show-screen-recording-ui", "['<Ctrl><Shift><Alt>R']"}};
    }
};

} // namespace

TEST_F(ScreenshotKeysTakeoverTest, ApplyTurnsTheDesktopKeysOffBindsTheSameKeysAndRegistersAgainLater)
{
    // The desktop still holds Shift+Print when Pelmot first asks for it. (The test desktop's window
    // manager keeps plain Print for itself, so that key would never come free here.)
    std::optional<test::OtherClientKeyGrab> desktopStillHoldsPrint;
    // X11 lets one client at a time grab a given key with given modifiers on a window, so while
    // this grab lives Pelmot's own attempt at Shift+Print fails and shows up as a conflict.
    desktopStillHoldsPrint.emplace(printKey, XCB_MOD_MASK_SHIFT);
    ASSERT_TRUE(desktopStillHoldsPrint->isHeld());

    GnomeScreenshotShortcuts system(settings, defaults);
    ASSERT_TRUE(system.available());
    // Gives Open History the key that All-In-One is about to take, so the test can see that a key
    // moves to its new command and is not shared by two.
    store.set(HotKey{105, 0}, AppCommand::openHistory);
    ASSERT_TRUE(system.anyEnabled());
    EXPECT_FALSE(ScreenshotKeysTakeover::isApplied(store, system));
    ScreenshotKeysTakeover::apply(store, system, clock.schedule());

    EXPECT_FALSE(system.anyEnabled());
    // An empty list needs its type written out in GVariant text, because a bare [] does not say
    // what it would contain.
    EXPECT_EQ(settings.schemas[shell]["screenshot"], "@as []");
    // Keys that are not about screenshots stay as they were.
    EXPECT_EQ(settings.schemas[shell]["toggle-overview"], "['<Super>s']");
    const std::pair<AppCommand, const char*> expected[] = {{AppCommand::allInOne, "Print"},
        {AppCommand::captureFullscreen, "Shift+Print"}, {AppCommand::captureWindow, "Alt+Print"},
        {AppCommand::recordScreen, "Ctrl+Alt+Shift+R"}};
    // The store writes modifiers in its own order, so the desktop's Ctrl, Shift, Alt, R is
    // expected here as Ctrl+Alt+Shift+R.
    for (const auto& [command, keys] : expected)
        EXPECT_EQ(store.hotKey(command)->displayString(), keys) << keys;
    EXPECT_EQ(store.hotKey(AppCommand::openHistory), std::nullopt) << "Print moved to All-In-One";
    EXPECT_EQ(store.hotKey(AppCommand::captureArea), ShortcutStore::defaultHotKey(AppCommand::captureArea));
    // True although one key is still in conflict and the second registration has not run: the
    // answer follows the bindings and the desktop's settings, not whether the grabs succeeded.
    EXPECT_TRUE(ScreenshotKeysTakeover::isApplied(store, system));
    EXPECT_TRUE(store.conflicts().contains(AppCommand::captureFullscreen)) << "the desktop had not let go yet";

    // The desktop lets go a moment later; only the second registration picks the key up.
    desktopStillHoldsPrint.reset();
    test::syncWithDisplay();
    ASSERT_EQ(clock.pending.size(), 1u);
    // The key is already free by now, but the conflict stays until registration is tried again,
    // which is due 1 ms after this point.
    clock.advance(1199ms);
    EXPECT_EQ(clock.pending.size(), 1u) << "not before 1.2 s";
    EXPECT_TRUE(store.conflicts().contains(AppCommand::captureFullscreen));
    clock.advance(1ms);
    EXPECT_TRUE(clock.pending.empty());
    EXPECT_FALSE(store.conflicts().contains(AppCommand::captureFullscreen));

    // A second take-over ends in the same state.
    ScreenshotKeysTakeover::apply(store, system, clock.schedule());
    EXPECT_TRUE(ScreenshotKeysTakeover::isApplied(store, system));
}

TEST_F(ScreenshotKeysTakeoverTest, IsAppliedFollowsTheDesktopAndTheStore)
{
    GnomeScreenshotShortcuts system(settings, defaults);
    ScreenshotKeysTakeover::apply(store, system, clock.schedule());

    store.set(HotKey{0, 768}, AppCommand::captureArea);
    EXPECT_TRUE(ScreenshotKeysTakeover::isApplied(store, system)) << "area capture is not part of it";
    // The desktop keys are still off, as the next check confirms, so the changed binding alone
    // makes the take-over count as undone.
    store.set(HotKey{0, 768}, AppCommand::captureWindow);
    EXPECT_FALSE(system.anyEnabled());
    EXPECT_FALSE(ScreenshotKeysTakeover::isApplied(store, system)) << "the user moved Capture Window";

    store.set(HotKey{105, 2048}, AppCommand::captureWindow);
    // Written past the shortcuts object, which last turned the keys off itself. It has to read the
    // current value to notice, and one key with a binding is enough to count as enabled.
    settings.schemas[shell]["screenshot-window"] = "['<Super>w']";
    EXPECT_TRUE(system.anyEnabled()) << "one desktop key came back in its own settings";
    EXPECT_FALSE(ScreenshotKeysTakeover::isApplied(store, system));
}

TEST_F(ScreenshotKeysTakeoverTest, GivingTheKeysBackRestoresTheUsersOwnBindings)
{
    // Two bindings that differ from the default, so restoring the default instead of the saved
    // text would be caught.
    settings.schemas[shell]["screenshot"] = "['<Super>Print', '<Shift>F12']";
    settings.schemas[shell]["screenshot-window"] = "@as []"; // the user had turned this one off
    {
        // The block ends this object's life before the keys are given back, so nothing it
        // remembers in memory can help the second one.
        GnomeScreenshotShortcuts system(settings, defaults);
        ScreenshotKeysTakeover::apply(store, system, clock.schedule());
    }
    // What has to be given back survives a restart of the program.
    platform::Defaults reloaded(defaults.filePath());
    GnomeScreenshotShortcuts system(settings, reloaded);
    // Only the desktop's half is undone here, which is why the store's bindings are still those of
    // the mapping at the end.
    system.setEnabled(true);

    EXPECT_EQ(settings.schemas[shell]["screenshot"], "['<Super>Print', '<Shift>F12']");
    EXPECT_EQ(settings.schemas[shell]["show-screenshot-ui"], "['Print']");
    EXPECT_EQ(settings.schemas[shell]["screenshot-window"], "@as []") << "exactly as the user had it";
    EXPECT_TRUE(system.anyEnabled());
    // The saved values go once they are restored, so they cannot be put back again over a later
    // choice of the user.
    EXPECT_FALSE(reloaded.contains(GnomeScreenshotShortcuts::savedKey));
    // Giving back does not touch our own bindings.
    for (const auto& binding : ScreenshotKeysTakeover::mapping)
        EXPECT_EQ(store.hotKey(binding.command), binding.hotKey);
}

TEST_F(ScreenshotKeysTakeoverTest, OlderDesktopsKeepSingleTextBindings)
{
    settings.schemas.clear();
    settings.schemas[mediaKeys] = {{"screenshot", "'Print'"}, {"area-screenshot", "'<Shift>Print'"}, {"volume-up", "'XF86AudioRaiseVolume'"}};
    GnomeScreenshotShortcuts system(settings, defaults);
    // Building the object must not list the schemas. The count taken after available() is compared
    // again at the end, so turning the keys off and on has to reuse that first answer.
    EXPECT_EQ(settings.listings, 0) << "the desktop is asked on first use";
    ASSERT_TRUE(system.available());
    const int listings = settings.listings;
    system.setEnabled(false);
    // This schema holds a plain string per key, so off is an empty string in quotes and not the
    // empty list used for the shell's keys.
    EXPECT_EQ(settings.schemas[mediaKeys]["screenshot"], "''");
    EXPECT_EQ(settings.schemas[mediaKeys]["volume-up"], "'XF86AudioRaiseVolume'");
    EXPECT_FALSE(system.anyEnabled());
    system.setEnabled(true);
    EXPECT_EQ(settings.schemas[mediaKeys]["area-screenshot"], "'<Shift>Print'");
    EXPECT_EQ(settings.listings, listings) << "and once only";
}

TEST_F(ScreenshotKeysTakeoverTest, WithoutTheSchemasTheTakeoverIsUnavailable)
{
    settings.schemas.clear();
    GnomeScreenshotShortcuts gnome(settings, defaults);
    EXPECT_FALSE(gnome.available());
    // With nothing to read, the keys count as enabled, so a take-over is not reported as done on a
    // desktop that cannot confirm it.
    EXPECT_TRUE(gnome.anyEnabled());

    UnavailableScreenshotShortcuts system;
    EXPECT_TRUE(system.anyEnabled());
    system.setEnabled(false);
    EXPECT_TRUE(system.anyEnabled()) << "cannot be shown to be off";
    EXPECT_FALSE(ScreenshotKeysTakeover::isApplied(store, system));
    EXPECT_EQ(settings.writes, 0);
}

// The real desktop tool against a schema of our own, so nothing reaches the user's desktop: the
// keyfile backend keeps the values in this test's XDG_CONFIG_HOME, which survives the "restart".
TEST_F(ScreenshotKeysTakeoverTest, PrivateSchemaRoundTripsThePrintKeysAcrossARestart)
{
    const QString schemas = folder.filePath("schemas");
    ASSERT_TRUE(QDir().mkpath(schemas));
    QFile schema(schemas + "/org.gnome.shell.keybindings.gschema.xml");
    ASSERT_TRUE(schema.open(QIODevice::WriteOnly));
    // The angle brackets of the bindings are escaped because they stand inside XML; the compiled
    // defaults read <Shift>Print again.
    schema.write(R"(<schemalist><schema id="org.gnome.shell.keybindings" path="/org/gnome/shell/keybindings/">
<key name="show-screenshot-ui" type="as"><default>['Print']</default></key>
<key name="screenshot" type="as"><default>['&lt;Shift&gt;Print']</default></key>
<key name="screenshot-window" type="as"><default>['&lt;Alt&gt;Print']</default></key>
<key name="show-screen-recording-ui" type="as"><default>['&lt;Ctrl&gt;&lt;Shift&gt;&lt;Alt&gt;R']</default></key>
</schema></schemalist>)");
    schema.close();
    // GSettings reads only compiled schemas, so the XML has to be compiled into the same folder
    // before the variable below points there.
    ASSERT_EQ(QProcess::execute("glib-compile-schemas", {schemas}), 0);
    qputenv("GSETTINGS_SCHEMA_DIR", schemas.toUtf8());
    qputenv("GSETTINGS_BACKEND", "keyfile");
    GSettingsTool tool;
    tool.setValue(shell, "screenshot", "['<Shift>Print', '<Super>F12']"); // the user's own choice
    const QString before[] = {"['Print']", "['<Shift>Print', '<Super>F12']", "['<Alt>Print']", "['<Ctrl><Shift><Alt>R']"};
    const char* keys[] = {"show-screenshot-ui", "screenshot", "screenshot-window", "show-screen-recording-ui"};
    // A binding of the user's own, set before the snapshot, so giving back must restore it and not
    // merely the default for Capture Window.
    store.set(HotKey{96, 4096}, AppCommand::captureWindow);
    const std::map<AppCommand, HotKey> ours = store.hotKeys();
    {
        GnomeScreenshotShortcuts system(tool, defaults);
        ASSERT_TRUE(system.available());
        ScreenshotKeysTakeover::apply(store, system, clock.schedule());
        for (const char* key : keys)
            EXPECT_EQ(tool.value(shell, key), "@as []") << key;
        EXPECT_TRUE(ScreenshotKeysTakeover::isApplied(store, system));
    }

    platform::Defaults reloaded(defaults.filePath());
    ShortcutStore restarted(reloaded);
    GnomeScreenshotShortcuts system(tool, reloaded);
    ASSERT_TRUE(ScreenshotKeysTakeover::isApplied(restarted, system));
    // Unlike setEnabled(true) on the desktop's shortcuts, this undoes both halves: the desktop's
    // values and the store's earlier hot keys, each saved under its own key.
    ScreenshotKeysTakeover::giveBack(restarted, system);
    for (size_t i = 0; i < std::size(keys); ++i)
        EXPECT_EQ(tool.value(shell, keys[i]), before[i]) << keys[i];
    EXPECT_EQ(restarted.hotKeys(), ours);
    EXPECT_FALSE(reloaded.contains(ScreenshotKeysTakeover::savedKey));
    EXPECT_FALSE(reloaded.contains(GnomeScreenshotShortcuts::savedKey));
    // The variables belong to the whole process, so tests that run after this one would otherwise
    // look up their settings in this test's folder.
    qunsetenv("GSETTINGS_SCHEMA_DIR");
    qunsetenv("GSETTINGS_BACKEND");
}
