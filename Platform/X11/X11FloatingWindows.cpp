/*
 * Makes a widget's window stay on every desktop and above others, by writing a window property and
 * sending requests to the root window. Without an X11 connection nothing happens. The atoms are
 * looked up first, each in its own round trip, then the property and both messages go out in one
 * flush.
 */
#include "Platform/X11/X11FloatingWindows.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/XcbReply.h"

#include <xcb/xcb.h>

#include <array>
#include <string_view>

namespace pelmot::platform::x11 {

namespace {

xcb_atom_t intern(xcb_connection_t* c, std::string_view name)
{
    // The 0 has the server create a missing atom, so XCB_ATOM_NONE means the request itself
    // failed.
    const auto reply = own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.data()), nullptr));
    return reply ? reply->atom : XCB_ATOM_NONE;
}

void sendToRoot(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, std::array<uint32_t, 5> data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    for (std::size_t i = 0; i < data.size(); ++i)
        event.data.data32[i] = data[i];
    // EWMH requests go to the root with these two masks, which is how the window manager, holding
    // the substructure redirect, receives them.
    xcb_send_event(c, 0, rootWindow(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

constexpr uint32_t allDesktops = 0xFFFFFFFF;
constexpr uint32_t stateAdd = 1;
constexpr uint32_t sourceApplication = 1;

} // namespace

void X11FloatingWindows::keepOnAllDesktops(QWidget& widget)
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    // winId() creates the native window if the widget has none yet, so there is something to set
    // the property on.
    const auto window = xcb_window_t(widget.winId());
    const xcb_atom_t desktop = intern(c, "_NET_WM_DESKTOP");
    const xcb_atom_t state = intern(c, "_NET_WM_STATE");
    const xcb_atom_t sticky = intern(c, "_NET_WM_STATE_STICKY");
    const xcb_atom_t above = intern(c, "_NET_WM_STATE_ABOVE");
    // The property covers a window the manager has not mapped yet; the messages one it manages.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    sendToRoot(c, window, desktop, {allDesktops, sourceApplication, 0, 0, 0});
    // One state message carries two states, so sticky and above are added together.
    sendToRoot(c, window, state, {stateAdd, sticky, above, sourceApplication, 0});
    xcb_flush(c);
}

} // namespace pelmot::platform::x11
