#pragma once

#include <xcb/xcb.h>

// The X server connection Pelmot shares with Qt. Components that talk to X directly use this one
// connection (events for it arrive through a QAbstractNativeEventFilter); work on another thread
// opens its own with xcb_connect.
namespace pelmot::platform::x11 {

// Qt's connection, or nullptr when Qt does not run on X11 (offscreen tests, Wayland).
xcb_connection_t* connection();
xcb_window_t rootWindow();
bool isAvailable();

} // namespace pelmot::platform::x11
