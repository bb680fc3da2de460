#include "Platform/X11/RedirectedDrawing.h"

#include "Platform/X11/WindowStack.h"

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace pelmot::platform::x11 {

bool compositeAvailable(xcb_connection_t* c)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_composite_id);
    if (!extension || !extension->present)
        return false;
    std::unique_ptr<xcb_composite_query_version_reply_t, decltype(&std::free)> version(
        xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr), &std::free);
    return version && (version->major_version > 0 || version->minor_version >= 2);
}

bool drawRedirected(xcb_connection_t* c, uint32_t window, const std::function<void()>& draw)
{
    if (!c)
        return false;
    // A compositing manager redirects every top-level window as it maps; without one the window
    // is redirected here, where the server has Composite.
    const bool compositing = compositingManagerRunning(c);
    if (!compositing && !compositeAvailable(c))
        return false;
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    if (!geometry)
        return false;
    if (!compositing) {
        if (xcb_generic_error_t* error = xcb_request_check(
                c, xcb_composite_redirect_window_checked(c, window, XCB_COMPOSITE_REDIRECT_MANUAL))) {
            std::free(error);
            return false;
        }
    }
    // A redirected window is not drawn, yet it still clips the windows below it: mapped over
    // them it would leave their pixels stale for a grab, and expose them when it goes. Above and
    // left of the root it covers nothing, while its own picture is still kept whole.
    const uint32_t away[] = {uint32_t(-int32_t(geometry->width) - 2 * geometry->border_width),
                             uint32_t(-int32_t(geometry->height) - 2 * geometry->border_width)};
    const uint32_t home[] = {uint32_t(int32_t(geometry->x)), uint32_t(int32_t(geometry->y))};
    constexpr uint16_t position = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
    // Under a compositing manager the server makes the window a new picture at every map, and the
    // memory for the first two of a screen's size comes to it as fresh pages, each faulting on
    // first touch: over a hundred milliseconds at 3840×2160. Both are spent here, unseen.
    const int maps = compositing ? 2 : 1;
    for (int i = 0; i < maps; ++i) {
        xcb_configure_window(c, window, position, away);
        xcb_map_window(c, window);
        draw();
        xcb_unmap_window(c, window);
        xcb_configure_window(c, window, position, home);
        // The pixels are read from memory shared with the server; it must be done with them
        // before the caller goes on, and the window unmapped before anyone maps it for real.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    if (!compositing) {
        xcb_composite_unredirect_window(c, window, XCB_COMPOSITE_REDIRECT_MANUAL);
        xcb_flush(c);
    }
    return true;
}

} // namespace pelmot::platform::x11
