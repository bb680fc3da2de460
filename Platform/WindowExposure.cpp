/*
 * Sends map, unmap and focus requests for a window straight to the X server, past Qt, and
 * registers windows with the filter for map exposures. Requests that expect no reply are flushed
 * at once, since xcb would otherwise keep them in its buffer. Without a connection each function
 * returns having done nothing.
 */
#include "Platform/WindowExposure.h"

#include "Platform/X11/MapExposeFilter.h"
#include "Platform/X11/X11Connection.h"

#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace pelmot::platform::WindowExposure {

void paintOncePerShow(QWindow& window)
{
    if (!x11::isAvailable())
        return;
    const auto id = uint32_t(window.winId());
    x11::MapExposeFilter::instance().follow(id);
    // The id is captured by value: destroyed comes from QObject's destructor, when the QWindow
    // part is already gone.
    QObject::connect(&window, &QObject::destroyed, [id] { x11::MapExposeFilter::instance().forget(id); });
}

void takeOffScreen(QWindow& window)
{
    if (xcb_connection_t* c = x11::connection()) {
        xcb_unmap_window(c, xcb_window_t(window.winId()));
        xcb_flush(c);
    }
}

void putBackOnScreen(QWindow& window)
{
    if (xcb_connection_t* c = x11::connection()) {
        xcb_map_window(c, xcb_window_t(window.winId()));
        xcb_flush(c);
    }
}

void takeKeyboard(QWindow& window)
{
    if (xcb_connection_t* c = x11::connection()) {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window.winId()), XCB_CURRENT_TIME);
        xcb_flush(c);
    }
}

void releaseKeyboard(QWindow& window)
{
    xcb_connection_t* c = x11::connection();
    if (!c)
        return;
    const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
    // Another window may hold the focus by now, and it must not lose it.
    if (!focus || focus->focus != xcb_window_t(window.winId()))
        return;
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_NONE, x11::rootWindow(), XCB_CURRENT_TIME);
    xcb_flush(c);
}

} // namespace pelmot::platform::WindowExposure
