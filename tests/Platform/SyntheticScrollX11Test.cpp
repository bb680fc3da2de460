// ctest-labels: x11
// A private display without a window manager; a client of the test's own grabs the page's buttons
// as some window managers grab those of every window they frame.
#include "Platform/X11/X11SyntheticScroll.h"

#include "Platform/X11/XcbReply.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <poll.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>

using namespace pelmot;
using namespace pelmot::test;
using platform::x11::X11SyntheticScroll;

namespace {

const bool ownDisplay = startPrivateXServer(QSize(1280, 800), {{QRect(0, 0, 1280, 800)}});

const QRect pageArea(100, 100, 500, 500), asideArea(800, 100, 300, 300);

void sync(xcb_connection_t* c) { platform::x11::own(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

// Every press on `window` freezes the pointer until this client passes the press on to the
// window, which it does as soon as it has read it, from a thread of its own.
class ButtonGrabber {
public:
    explicit ButtonGrabber(uint32_t window)
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        xcb_grab_button(m_connection, 0, window, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                        XCB_GRAB_MODE_SYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_BUTTON_INDEX_ANY,
                        XCB_MOD_MASK_ANY);
        sync(m_connection);
        m_thread = std::thread([this] { passPressesOn(); });
    }
    ~ButtonGrabber()
    {
        m_stop = true;
        m_thread.join();
        xcb_disconnect(m_connection);
    }

private:
    void passPressesOn()
    {
        pollfd descriptor{.fd = xcb_get_file_descriptor(m_connection), .events = POLLIN, .revents = 0};
        while (!m_stop) {
            while (auto* event = xcb_poll_for_event(m_connection)) {
                if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS) {
                    xcb_allow_events(m_connection, XCB_ALLOW_REPLAY_POINTER, XCB_CURRENT_TIME);
                    xcb_flush(m_connection);
                }
                std::free(event);
            }
            poll(&descriptor, 1, 10);
        }
    }

    xcb_connection_t* m_connection;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// Plain windows of another connection that count the presses of each button they get.
class PressedWindows {
public:
    PressedWindows()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        page = open(pageArea);
        aside = open(asideArea);
        sync(m_connection);
    }
    ~PressedWindows() { xcb_disconnect(m_connection); }

    int presses(uint32_t window, uint8_t button)
    {
        while (auto* event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS) {
                const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
                ++m_presses[{press->event, press->detail}];
            }
            std::free(event);
        }
        return m_presses[{window, button}];
    }
    void pointerTo(QPoint point)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_warp_pointer(m_connection, XCB_NONE, root, 0, 0, 0, 0, int16_t(point.x()), int16_t(point.y()));
        sync(m_connection);
    }
    QPoint pointer()
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const auto reply = platform::x11::own(xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, root), nullptr));
        return reply ? QPoint(reply->root_x, reply->root_y) : QPoint();
    }

    uint32_t page = 0, aside = 0;

private:
    uint32_t open(const QRect& area)
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const uint32_t window = xcb_generate_id(m_connection);
        const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(area.x()), int16_t(area.y()),
                          uint16_t(area.width()), uint16_t(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_connection, window);
        return window;
    }

    xcb_connection_t* m_connection;
    std::map<std::pair<uint32_t, uint8_t>, int> m_presses;
};

struct Direction {
    bool horizontal;
    uint8_t button;
    const char* name;
};

void PrintTo(const Direction& direction, std::ostream* out) { *out << direction.name; }

class SyntheticScrollX11Test : public ::testing::TestWithParam<Direction> {};

} // namespace

// The clicks are made over the page with the pointer brought from aside and put back there; each
// click is let through before the next, so none of them lands aside once the pointer is back.
TEST_P(SyntheticScrollX11Test, EveryClickReachesThePageWhoseButtonsAreGrabbed)
{
    ASSERT_TRUE(ownDisplay);
    PressedWindows windows;
    ButtonGrabber grabber(windows.page);
    const QPoint aside = asideArea.center();
    windows.pointerTo(aside);

    X11SyntheticScroll scroll;
    const int clicks = 4;
    ASSERT_TRUE(scroll.scroll(pageArea.center(), -clicks * X11SyntheticScroll::pointsPerClick, GetParam().horizontal));
    EXPECT_TRUE(waitUntil([&] { return windows.presses(windows.page, GetParam().button) == clicks; }))
        << windows.presses(windows.page, GetParam().button) << " of " << clicks << " clicks reached the page";
    EXPECT_EQ(windows.presses(windows.aside, GetParam().button), 0);
    // The way back is queued behind the last click's release, which the grab may still hold.
    EXPECT_TRUE(waitUntil([&] { return windows.pointer() == aside; })) << "the pointer is not back aside";
}

INSTANTIATE_TEST_SUITE_P(Wheel, SyntheticScrollX11Test,
                         ::testing::Values(Direction{false, 5, "Down"}, Direction{true, 7, "Right"}),
                         [](const ::testing::TestParamInfo<Direction>& info) { return std::string(info.param.name); });
