#include "Platform/X11/X11SyntheticScroll.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/XcbReply.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xtest.h>

#include <cmath>
#include <cstdlib>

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

// Root-window pixels of a point in Qt's y-down points.
QPoint nativePixels(QPointF point)
{
    const QScreen* screen = QGuiApplication::screenAt(point.toPoint());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    return QPoint(int(std::lround(point.x() * ratio)), int(std::lround(point.y() * ratio)));
}

void fake(xcb_connection_t* c, uint8_t type, uint8_t detail, int16_t x = 0, int16_t y = 0)
{
    xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? rootWindow() : XCB_NONE, x, y,
                        0);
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
    const QPoint target = nativePixels(point);
    fake(c, XCB_MOTION_NOTIFY, 0, int16_t(target.x()), int16_t(target.y()));
    for (int i = 0; i < clicks; ++i) {
        fake(c, XCB_BUTTON_PRESS, button);
        fake(c, XCB_BUTTON_RELEASE, button);
    }
    fake(c, XCB_MOTION_NOTIFY, 0, pointer->root_x, pointer->root_y);
    xcb_flush(c);
    return true;
}

} // namespace pelmot::platform::x11
