#pragma once

#include <cstdint>
#include <functional>

struct xcb_connection_t;

namespace pelmot::platform::x11 {

// Whether the server offers the Composite extension at a version that can name a window's
// off-screen picture (0.2 or later).
bool compositeAvailable(xcb_connection_t* connection);

// Maps the unmapped override-redirect `window` outside the screen, redirected to off-screen
// memory, runs `draw`, unmaps it and waits for the server. Without a compositing manager the
// window is redirected for that moment, and false, with nothing done, when it cannot be (no
// Composite); with one, which redirects it anyway, it is done twice, so that the server's memory
// for the window's picture is in place for its first showing.
bool drawRedirected(xcb_connection_t* connection, uint32_t window, const std::function<void()>& draw);

} // namespace pelmot::platform::x11
