#pragma once

#include "Platform/WindowList.h"

#include <cstdint>
#include <optional>
#include <vector>

struct xcb_connection_t;

// What the X server and the window manager say about the windows on screen. Every function takes
// the connection to ask on: Qt's on the main thread, a private one on a worker.
namespace pelmot::platform::x11 {

// The managed windows from the front to the back: the window manager's stacking list when it keeps
// one, otherwise the root's children in the server's stacking order.
std::vector<StackedWindow> windowsFrontToBack(xcb_connection_t* connection);

// One window, described as above; nothing when it no longer exists.
std::optional<StackedWindow> describeWindow(xcb_connection_t* connection, uint32_t window);

// The child of the root that contains `window`; nothing when the window is gone.
std::optional<uint32_t> toplevelOf(xcb_connection_t* connection, uint32_t window);
// The same for each of `windows`, in their order, in a few round trips for all of them.
std::vector<std::optional<uint32_t>> toplevelsOf(xcb_connection_t* connection, const std::vector<uint32_t>& windows);

// _NET_ACTIVE_WINDOW, or nothing when the window manager names none.
std::optional<uint32_t> activeWindow(xcb_connection_t* connection);

// The selection a compositing manager of the first screen owns while it runs.
uint32_t compositingManagerSelection(xcb_connection_t* connection);
// Whether a compositing manager keeps every top-level window in its own off-screen picture.
bool compositingManagerRunning(xcb_connection_t* connection);

} // namespace pelmot::platform::x11
