// ctest-labels: x11
#include "Quillmark/Capture/Countdown.h"
#include "support/KeyboardTesting.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// Hidden panels are skipped, so one left over from an earlier countdown isn't mistaken for the
// current one. Null when none is showing.
CountdownPanel* openPanel()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* panel = qobject_cast<CountdownPanel*>(widget); panel && panel->isVisible())
            return panel;
    return nullptr;
}

// The display as another client sees it: its own connection, so nothing Qt caches gets in the way.
class Display {
public:
    Display() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~Display() { xcb_disconnect(m_connection); }

    // Empty when the property is missing, has another type or holds fewer than 4 bytes; a type
    // mismatch yields a reply with a zero-length value.
    std::optional<uint32_t> cardinal(xcb_window_t window, const char* name)
    {
        xcb_get_property_reply_t* reply = property(window, name, XCB_ATOM_CARDINAL);
        std::optional<uint32_t> value;
        if (reply && xcb_get_property_value_length(reply) >= 4)
            value = *static_cast<uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    }
    bool isViewable(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t* reply =
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        // Viewable means the window and all its ancestors are mapped, so a window manager that
        // unmaps either one to hide a desktop is noticed.
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }
    xcb_get_property_reply_t* property(xcb_window_t window, const char* name, xcb_atom_t type)
    {
        // The length is in 32-bit units, so 64 asks for at most 256 bytes. The caller frees the
        // reply.
        return xcb_get_property_reply(m_connection,
                                      xcb_get_property(m_connection, 0, window, atom(name), type, 0, 64), nullptr);
    }

    xcb_connection_t* m_connection;
};

bool switchDesktop(int desktop)
{
    return xdotool({QStringLiteral("set_desktop"), QString::number(desktop)});
}

// Writes through a reference after resuming, so the caller's variable must outlive the countdown.
// Until then the answer stays empty.
QCoro::Task<> count(int seconds, std::optional<bool>& answer)
{
    // Named before awaiting: g++ 12 destroys a temporary inside a co_await expression twice.
    auto counting = Countdown::run(seconds, Rect(100, 100, 600, 400));
    answer = co_await counting;
}

TEST(CountdownPanelX11Test, ThePanelIsOnEveryDesktop)
{
    std::optional<bool> answer;
    // Returns at the first suspension with the countdown still running; the panel must already be
    // visible, as the next line looks for it without waiting.
    count(3, answer);
    CountdownPanel* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    const auto window = xcb_window_t(panel->winId());
    Display display;
    // 0xFFFFFFFF is the EWMH value for all desktops. It is polled because the window manager sets
    // it in its own time.
    EXPECT_TRUE(waitUntil([&] { return display.cardinal(window, "_NET_WM_DESKTOP") == 0xFFFFFFFFu; }))
        << "the window manager puts it on all desktops";

    ASSERT_TRUE(switchDesktop(1));
    // Gives the window manager time to hide windows; an immediate check could pass too early.
    QTest::qWait(200);
    // Kept in a variable so that desktop 0 is restored before the result is judged.
    const bool stillShown = display.isViewable(window);
    switchDesktop(0);
    EXPECT_TRUE(stillShown) << "switching desktops leaves the countdown in view";
    // Keeps the local answer alive until the coroutine has written to it.
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
}

} // namespace
