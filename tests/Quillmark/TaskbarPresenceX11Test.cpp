// ctest-labels: x11
#include "Platform/Defaults.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "Quillmark/Shell/TaskbarPresence.h"
#include "support/TestEnvironment.h"

#include <QWidget>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

using namespace pelmot;
using namespace pelmot::test;

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// What the window manager says of the window's taskbar entry once it keeps the window: whether
// it leaves it out. Nothing while the window manager does not keep it.
std::optional<bool> skipsTaskbar(const QWidget& window)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const auto id = xcb_window_t(window.winId());
    const auto read = [&](const char* name) {
        std::vector<uint32_t> values;
        xcb_get_property_reply_t* reply
            = xcb_get_property_reply(c, xcb_get_property(c, 0, id, atom(c, name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    };
    const std::vector<uint32_t> wmState = read("WM_STATE");
    std::optional<bool> skips;
    if (!wmState.empty() && wmState.front() != 0) {
        const std::vector<uint32_t> states = read("_NET_WM_STATE");
        skips = std::ranges::find(states, atom(c, "_NET_WM_STATE_SKIP_TASKBAR")) != states.end();
    }
    xcb_disconnect(c);
    return skips;
}

void showTaskbarIcon(SettingsStore& settings, bool shown)
{
    settings.modify([shown](CaptureSettings& value) { value.showDockIcon = shown; });
}

} // namespace

// The settings window, the editors and the guide are plain top-level windows to the window manager.
TEST(TaskbarPresence, WindowsFollowTheSettingAsTheyShowAndAtOnceOnAChange)
{
    for (const bool atLaunch : {false, true}) {
        SCOPED_TRACE(atLaunch ? "shown at launch" : "hidden at launch");
        platform::Defaults defaults(isolatedPath(QStringLiteral("defaults-%1.json").arg(atLaunch)));
        SettingsStore settings(defaults);
        showTaskbarIcon(settings, atLaunch);
        TaskbarPresence presence(settings);

        QWidget window;
        window.resize(320, 200);
        window.show();
        EXPECT_TRUE(waitUntil([&] { return skipsTaskbar(window) == !atLaunch; }));

        window.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
        showTaskbarIcon(settings, !atLaunch);
        EXPECT_TRUE(waitUntil([&] { return skipsTaskbar(window) == atLaunch; })) << "the open window follows";
        EXPECT_TRUE(window.isActiveWindow()) << "and keeps the keyboard";

        // The window manager forgets a window's states when it is hidden.
        window.hide();
        showTaskbarIcon(settings, atLaunch);
        window.show();
        EXPECT_TRUE(waitUntil([&] { return skipsTaskbar(window) == !atLaunch; })) << "shown again";
    }
}

// Some window managers pass over a window without a taskbar entry when the one with the keyboard
// goes: the keyboard comes back to the window of ours that had it before.
TEST(TaskbarPresence, ClosingOneOfOurWindowsHandsTheKeyboardToTheOneThatHadItBefore)
{
    platform::Defaults defaults(isolatedPath(QStringLiteral("defaults-keyboard.json")));
    SettingsStore settings(defaults);
    showTaskbarIcon(settings, false);
    TaskbarPresence presence(settings);
    QWidget settingsWindow;
    QWidget guide;
    for (QWidget* window : {&settingsWindow, &guide}) {
        window->resize(320, 200);
        window->show();
        ASSERT_TRUE(waitUntil([&] { return skipsTaskbar(*window) == true; }));
        window->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    }
    guide.close();
    EXPECT_TRUE(waitUntil([&] { return settingsWindow.isActiveWindow(); }));
}
