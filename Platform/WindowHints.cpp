#include "Platform/WindowHints.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/XcbReply.h"

#include <QWidget>

#include <cstring>

namespace pelmot::platform::WindowHints {

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    x11::Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

void showOnAllDesktops(QWidget& window)
{
    xcb_connection_t* c = x11::connection();
    if (!c || !window.isWindow())
        return;
    const auto id = xcb_window_t(window.winId());
    // A window manager reads both when it first manages the window: the desktop number that means
    // "all of them", and the sticky state, which Qt keeps when it adds its own states at mapping.
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    const xcb_atom_t sticky = atom(c, "_NET_WM_STATE_STICKY");
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &sticky);
    xcb_flush(c);
}

} // namespace pelmot::platform::WindowHints
