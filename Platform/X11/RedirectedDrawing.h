#pragma once

#include <cstdint>
#include <functional>

struct xcb_connection_t;

namespace pelmot::platform::x11 {

// Whether the server offers the Composite extension at a version that can name a window's
// off-screen picture (0.2 or later).
bool compositeAvailable(xcb_connection_t* connection);

// Maps the unmapped override-redirect `window` redirected to off-screen memory that nobody puts
// on the screen, runs `draw`, unmaps and lets the redirection go, then waits for the server.
// False, with nothing done, when the window cannot be redirected: no Composite, or a compositing
// manager holds the redirection of the top-level windows.
bool drawRedirected(xcb_connection_t* connection, uint32_t window, const std::function<void()>& draw);

} // namespace pelmot::platform::x11
