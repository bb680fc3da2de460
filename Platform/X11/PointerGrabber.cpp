#include "Platform/X11/PointerGrabber.h"

#include "Platform/Logging.h"
#include "Platform/NativePixels.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/XcbReply.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStyleHints>

#include <xcb/xcb.h>

#include <cmath>

namespace pelmot::platform::x11 {

namespace {

constexpr uint16_t grabbedEvents =
    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
// Farther than this between two presses and they are two single clicks, as Qt's own rule has it.
constexpr double doubleClickDistance = 5;

QPointF logical(int16_t x, int16_t y)
{
    return toLogical(QRect(x, y, 1, 1)).topLeft();
}

} // namespace

PointerGrabber::PointerGrabber() { QCoreApplication::instance()->installNativeEventFilter(this); }

PointerGrabber::~PointerGrabber()
{
    stop();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool PointerGrabber::start(Handler handler)
{
    xcb_connection_t* c = connection();
    // One holder at a time: a second would silently take the first one's events.
    if (!c || m_held)
        return false;
    // No cursor of the grab's own: the pointer keeps the shape of the window under it, which is
    // the overlay's.
    const auto reply = own(xcb_grab_pointer_reply(
        c,
        xcb_grab_pointer(c, 0, rootWindow(), grabbedEvents, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                         XCB_NONE, XCB_CURRENT_TIME),
        nullptr));
    if (!reply || reply->status != XCB_GRAB_STATUS_SUCCESS) {
        qCInfo(lcPlatform) << "the pointer could not be grabbed; status" << (reply ? int(reply->status) : -1);
        return false;
    }
    m_handler = std::move(handler);
    m_held = true;
    m_leftDown = false;
    m_clicks = 0;
    return true;
}

void PointerGrabber::stop()
{
    if (!m_held)
        return;
    m_held = false;
    m_handler = nullptr;
    if (xcb_connection_t* c = connection()) {
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
        // Other clients must get the pointer back now, not at our next request.
        xcb_flush(c);
    }
}

qint64 PointerGrabber::clickCount(QPointF location, quint32 time)
{
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const QPointF distance = location - m_lastPress;
    const bool repeated = m_clicks > 0 && time - m_lastPressTime <= quint32(interval)
        && std::hypot(distance.x(), distance.y()) <= doubleClickDistance;
    m_clicks = repeated ? m_clicks + 1 : 1;
    m_lastPress = location;
    m_lastPressTime = time;
    return m_clicks;
}

bool PointerGrabber::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!m_held || eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The handler may stop the grab, which empties the handler: call a copy.
    const auto report = [this](quint32 type, QPointF location, qint64 clicks) {
        const Handler handler = m_handler;
        if (handler)
            handler(type, location, clicks);
    };
    switch (event->response_type & ~0x80) {
    case XCB_BUTTON_PRESS: {
        const auto* press = reinterpret_cast<xcb_button_press_event_t*>(event);
        const QPointF location = logical(press->root_x, press->root_y);
        if (press->detail == XCB_BUTTON_INDEX_1) {
            m_leftDown = true;
            report(leftDown, location, clickCount(location, press->time));
        } else if (press->detail == XCB_BUTTON_INDEX_3) {
            report(rightDown, location, 1);
        }
        return true;
    }
    case XCB_BUTTON_RELEASE: {
        const auto* release = reinterpret_cast<xcb_button_release_event_t*>(event);
        const QPointF location = logical(release->root_x, release->root_y);
        if (release->detail == XCB_BUTTON_INDEX_1) {
            m_leftDown = false;
            report(leftUp, location, 0);
        } else if (release->detail == XCB_BUTTON_INDEX_3) {
            report(rightUp, location, 0);
        }
        return true;
    }
    case XCB_MOTION_NOTIFY: {
        const auto* motion = reinterpret_cast<xcb_motion_notify_event_t*>(event);
        report(m_leftDown ? leftDragged : moved, logical(motion->root_x, motion->root_y), 0);
        return true;
    }
    default:
        return false;
    }
}

} // namespace pelmot::platform::x11
