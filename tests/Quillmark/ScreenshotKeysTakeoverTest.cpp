// ctest-labels: unit
#include "Quillmark/Onboarding/ScreenshotKeysTakeover.h"

#include "Platform/Defaults.h"
#include "Quillmark/Onboarding/DesktopSettings.h"
#include "Quillmark/Onboarding/GnomeScreenshotShortcuts.h"
#include "Quillmark/Shell/ShortcutStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace pelmot;
using namespace std::chrono_literals;

namespace {

constexpr auto shell = "org.gnome.shell.keybindings";
constexpr auto mediaKeys = "org.gnome.settings-daemon.plugins.media-keys";

// Schemas, their keys and the text form of each value, as the desktop tool reports them.
class MemorySettings final : public DesktopSettings {
public:
    std::map<QString, std::map<QString, QString>> schemas;
    std::map<QString, QString> defaults;
    int writes = 0;

    std::optional<QStringList> keys(const QString& schema) const override
    {
        if (!schemas.contains(schema))
            return std::nullopt;
        QStringList names;
        for (const auto& [name, value] : schemas.at(schema))
            names << name;
        return names;
    }
    std::optional<QString> value(const QString& schema, const QString& key) const override
    {
        if (!schemas.contains(schema) || !schemas.at(schema).contains(key))
            return std::nullopt;
        return schemas.at(schema).at(key);
    }
    void setValue(const QString& schema, const QString& key, const QString& value) override
    {
        ++writes;
        schemas[schema][key] = value;
    }
    void reset(const QString& schema, const QString& key) override { setValue(schema, key, defaults.at(key)); }
};

// Work scheduled for later runs only when the test moves the clock past it.
struct FakeClock {
    std::chrono::milliseconds now{0};
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> pending;

    ScreenshotKeysTakeover::Schedule schedule()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> work) { pending.emplace_back(now + delay, std::move(work)); };
    }
    void advance(std::chrono::milliseconds by)
    {
        now += by;
        std::erase_if(pending, [this](auto& entry) {
            if (entry.first > now)
                return false;
            entry.second();
            return true;
        });
    }
};

class ScreenshotKeysTakeoverTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    platform::Defaults defaults{folder.filePath("defaults.json")};
    ShortcutStore store{defaults};
    MemorySettings settings;
    FakeClock clock;

    void SetUp() override
    {
        settings.schemas[shell] = {{"show-screenshot-ui", "['Print']"}, {"screenshot", "['<Shift>Print']"},
            {"screenshot-window", "['<Alt>Print']"}, {"show-screen-recording-ui", "['<Ctrl><Shift><Alt>R']"},
            {"toggle-overview", "['<Super>s']"}};
        settings.defaults = {{"show-screenshot-ui", "['Print']"}, {"screenshot", "['<Shift>Print']"},
            {"screenshot-window", "['<Alt>Print']"}, {"show-screen-recording-ui", "['<Ctrl><Shift><Alt>R']"}};
    }
};

} // namespace

TEST_F(ScreenshotKeysTakeoverTest, ApplyTurnsTheDesktopKeysOffBindsOursAndRegistersAgainLater)
{
    GnomeScreenshotShortcuts system(settings, defaults);
    ASSERT_TRUE(system.available());
    store.set(HotKey{23, 768}, AppCommand::captureWindow);
    ASSERT_TRUE(system.anyEnabled());
    EXPECT_FALSE(ScreenshotKeysTakeover::isApplied(store, system));

    ScreenshotKeysTakeover::apply(store, system, clock.schedule());

    EXPECT_FALSE(system.anyEnabled());
    EXPECT_EQ(settings.schemas[shell]["screenshot"], "@as []");
    // Keys that are not about screenshots stay as they were.
    EXPECT_EQ(settings.schemas[shell]["toggle-overview"], "['<Super>s']");
    for (const auto& binding : ScreenshotKeysTakeover::mapping)
        EXPECT_EQ(store.hotKey(binding.command), binding.hotKey);
    EXPECT_EQ(store.hotKey(AppCommand::captureWindow), std::nullopt) << "⇧⌘5 moved to All-In-One";
    EXPECT_TRUE(ScreenshotKeysTakeover::isApplied(store, system));

    QSignalSpy changed(&store, &ShortcutStore::hotKeysChanged);
    ASSERT_EQ(clock.pending.size(), 1u);
    clock.advance(1199ms);
    EXPECT_EQ(clock.pending.size(), 1u) << "not before 1.2 s";
    clock.advance(1ms);
    EXPECT_TRUE(clock.pending.empty());
    EXPECT_EQ(changed.count(), 0) << "the later registration changes no binding";

    // A second take-over ends in the same state.
    ScreenshotKeysTakeover::apply(store, system, clock.schedule());
    EXPECT_TRUE(ScreenshotKeysTakeover::isApplied(store, system));
}

TEST_F(ScreenshotKeysTakeoverTest, IsAppliedFollowsTheDesktopAndTheStore)
{
    GnomeScreenshotShortcuts system(settings, defaults);
    ScreenshotKeysTakeover::apply(store, system, clock.schedule());

    store.set(HotKey{0, 768}, AppCommand::captureArea);
    EXPECT_FALSE(system.anyEnabled());
    EXPECT_FALSE(ScreenshotKeysTakeover::isApplied(store, system)) << "the user moved Capture Area";

    store.set(HotKey{21, 768}, AppCommand::captureArea);
    settings.schemas[shell]["screenshot-window"] = "['<Super>w']";
    EXPECT_TRUE(system.anyEnabled()) << "one desktop key came back in its own settings";
    EXPECT_FALSE(ScreenshotKeysTakeover::isApplied(store, system));
}

TEST_F(ScreenshotKeysTakeoverTest, GivingTheKeysBackRestoresTheUsersOwnBindings)
{
    settings.schemas[shell]["screenshot"] = "['<Super>Print', '<Shift>F12']";
    settings.schemas[shell]["screenshot-window"] = "@as []"; // the user had turned this one off
    {
        GnomeScreenshotShortcuts system(settings, defaults);
        ScreenshotKeysTakeover::apply(store, system, clock.schedule());
    }
    // What has to be given back survives a restart of the program.
    platform::Defaults reloaded(defaults.filePath());
    GnomeScreenshotShortcuts system(settings, reloaded);
    system.setEnabled(true);

    EXPECT_EQ(settings.schemas[shell]["screenshot"], "['<Super>Print', '<Shift>F12']");
    EXPECT_EQ(settings.schemas[shell]["show-screenshot-ui"], "['Print']");
    // A key with nothing kept goes back to the desktop's default.
    EXPECT_EQ(settings.schemas[shell]["screenshot-window"], "['<Alt>Print']");
    EXPECT_TRUE(system.anyEnabled());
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
    ASSERT_TRUE(system.available());
    system.setEnabled(false);
    EXPECT_EQ(settings.schemas[mediaKeys]["screenshot"], "''");
    EXPECT_EQ(settings.schemas[mediaKeys]["volume-up"], "'XF86AudioRaiseVolume'");
    EXPECT_FALSE(system.anyEnabled());
    system.setEnabled(true);
    EXPECT_EQ(settings.schemas[mediaKeys]["area-screenshot"], "'<Shift>Print'");
}

TEST_F(ScreenshotKeysTakeoverTest, WithoutTheSchemasTheTakeoverIsUnavailable)
{
    settings.schemas.clear();
    GnomeScreenshotShortcuts gnome(settings, defaults);
    EXPECT_FALSE(gnome.available());
    EXPECT_TRUE(gnome.anyEnabled());

    UnavailableScreenshotShortcuts system;
    EXPECT_TRUE(system.anyEnabled());
    system.setEnabled(false);
    EXPECT_TRUE(system.anyEnabled()) << "cannot be shown to be off";
    EXPECT_FALSE(ScreenshotKeysTakeover::isApplied(store, system));
    EXPECT_EQ(settings.writes, 0);
}
