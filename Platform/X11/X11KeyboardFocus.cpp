#include "Platform/X11/X11KeyboardFocus.h"

#include "Platform/X11/WindowStack.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/XcbReply.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>

namespace pelmot::platform::x11 {

namespace {

xcb_atom_t knownAtom(xcb_connection_t* c, const char* name)
{
    const auto reply = own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool windowManagerRuns(xcb_connection_t* c)
{
    static const xcb_atom_t check = knownAtom(c, "_NET_SUPPORTING_WM_CHECK");
    const auto reply =
        own(xcb_get_property_reply(c, xcb_get_property(c, 0, rootWindow(), check, XCB_ATOM_WINDOW, 0, 1), nullptr));
    return reply && xcb_get_property_value_length(reply.get()) >= 4
        && *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get())) != XCB_NONE;
}

// An overlay or a panel of ours, which the window manager never hands the keyboard to. Our windows
// that it keeps are given back like any other: with no taskbar entry, some managers pass them over
// when the window that took the keyboard goes.
bool isOursPastTheWindowManager(uint32_t window)
{
    const auto windows = QGuiApplication::topLevelWindows();
    return std::ranges::any_of(windows, [window](const QWindow* w) {
        return w->handle() && w->winId() == window
            && (w->flags().testFlag(Qt::BypassWindowManagerHint) || w->type() == Qt::Popup || w->type() == Qt::ToolTip);
    });
}

} // namespace

std::optional<uint32_t> X11KeyboardFocus::holder()
{
    xcb_connection_t* c = connection();
    if (!c)
        return std::nullopt;
    std::optional<uint32_t> window = activeWindow(c);
    if (!window) {
        const auto focus = own(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        if (focus && focus->focus != XCB_NONE && focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT
            && focus->focus != rootWindow())
            window = focus->focus;
    }
    if (window && isOursPastTheWindowManager(*window))
        return std::nullopt;
    return window;
}

void X11KeyboardFocus::giveTo(uint32_t window)
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    if (!windowManagerRuns(c)) {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        xcb_flush(c);
        return;
    }
    static const xcb_atom_t activate = knownAtom(c, "_NET_ACTIVE_WINDOW");
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = activate;
    // Asked as a pager, which the managers' focus-stealing rules let through.
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, rootWindow(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

} // namespace pelmot::platform::x11
