#include "Platform/WindowExposure.h"

#include "Platform/X11/MapExposeFilter.h"
#include "Platform/X11/X11Connection.h"

#include <QWindow>

#include <xcb/xcb.h>

namespace pelmot::platform::WindowExposure {

void paintOncePerShow(QWindow& window)
{
    if (!x11::isAvailable())
        return;
    const auto id = uint32_t(window.winId());
    x11::MapExposeFilter::instance().follow(id);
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

} // namespace pelmot::platform::WindowExposure
