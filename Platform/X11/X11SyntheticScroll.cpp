#include "Platform/X11/X11SyntheticScroll.h"

#include "Platform/Logging.h"
#include "Platform/NativePixels.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/XcbReply.h"

#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

namespace pelmot::platform::x11 {

namespace {

// The wheel's buttons: up, down, left, right.
constexpr uint8_t wheelUp = 4;
constexpr uint8_t wheelDown = 5;
constexpr uint8_t wheelLeft = 6;
constexpr uint8_t wheelRight = 7;

bool hasXTest(xcb_connection_t* c)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_test_id);
    return extension && extension->present;
}

void fake(xcb_connection_t* c, uint8_t type, uint8_t detail, int16_t x = 0, int16_t y = 0)
{
    xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? rootWindow() : XCB_NONE, x, y,
                        0);
}

// The pointer our clicks move, to watch them by; none without the X Input extension.
std::optional<xcb_input_device_id_t> clientPointer(xcb_connection_t* c)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
    if (!extension || !extension->present)
        return std::nullopt;
    const auto reply = own(xcb_input_xi_get_client_pointer_reply(c, xcb_input_xi_get_client_pointer(c, XCB_NONE), nullptr));
    return reply ? std::optional(reply->deviceid) : std::nullopt;
}

// Whether `button` of `pointer` is still down. The buttons above the fifth have no bit in the core
// protocol's state, so the X Input extension's is read.
bool buttonDown(xcb_connection_t* c, xcb_input_device_id_t pointer, uint8_t button)
{
    const auto reply = own(xcb_input_xi_query_pointer_reply(c, xcb_input_xi_query_pointer(c, rootWindow(), pointer), nullptr));
    if (!reply)
        return false;
    const uint32_t* mask = xcb_input_xi_query_pointer_buttons(reply.get());
    const int words = xcb_input_xi_query_pointer_buttons_length(reply.get());
    return button / 32 < words && (mask[button / 32] >> (button % 32)) & 1u;
}

// Clicks into the window under the pointer, each one let through before the next. A window
// manager that grabs the buttons of the windows it frames (to raise or focus on any click) gets
// every press first and freezes the pointer until it passes the press on; whatever is sent
// meanwhile waits behind it, and then lands wherever the pointer has gone by that time. So a
// click's release must have come through before the next click, or the pointer's way back, is
// sent. A grab that outlasts the bound is left to itself, and without a pointer to watch the clicks
// go out unwatched.
void click(xcb_connection_t* c, std::optional<xcb_input_device_id_t> pointer, uint8_t button, int clicks)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (int i = 0; i < clicks; ++i) {
        fake(c, XCB_BUTTON_PRESS, button);
        fake(c, XCB_BUTTON_RELEASE, button);
        while (pointer && buttonDown(c, *pointer, button)) {
            if (Clock::now() - start >= X11SyntheticScroll::longestHold) {
                qCDebug(lcPlatform) << "wheel clicks held back by another client's grab for"
                                    << X11SyntheticScroll::longestHold.count() << "ms";
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
}

} // namespace

int X11SyntheticScroll::clicksFor(int points)
{
    if (points == 0)
        return 0;
    return std::max(1, std::abs(points) / pointsPerClick);
}

bool X11SyntheticScroll::scroll(QPointF point, int points, bool horizontal)
{
    xcb_connection_t* c = connection();
    const int clicks = clicksFor(points);
    if (!c || clicks == 0 || !hasXTest(c))
        return false;
    const auto pointer = own(xcb_query_pointer_reply(c, xcb_query_pointer(c, rootWindow()), nullptr));
    if (!pointer)
        return false;
    const bool towardsEnd = points < 0;
    const uint8_t button = horizontal ? (towardsEnd ? wheelRight : wheelLeft) : (towardsEnd ? wheelDown : wheelUp);
    const QPoint target = toNative(point);
    fake(c, XCB_MOTION_NOTIFY, 0, int16_t(target.x()), int16_t(target.y()));
    click(c, clientPointer(c), button, clicks);
    fake(c, XCB_MOTION_NOTIFY, 0, pointer->root_x, pointer->root_y);
    xcb_flush(c);
    return true;
}

} // namespace pelmot::platform::x11
