/*
 * Borrows the xcb connection Qt already holds and finds the root of its first screen; without Qt
 * on X11 the results are nullptr, XCB_NONE and false.
 */
#include "Platform/X11/X11Connection.h"

#include <QGuiApplication>

namespace pelmot::platform::x11 {

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow()
{
    xcb_connection_t* c = connection();
    if (!c)
        return XCB_NONE;
    const xcb_setup_t* setup = xcb_get_setup(c);
    return xcb_setup_roots_iterator(setup).data->root;
}

bool isAvailable() { return connection() != nullptr; }

} // namespace pelmot::platform::x11
