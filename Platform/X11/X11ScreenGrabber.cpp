/*
 * Passes grabs, their preparation and window backgrounds straight on to the functions of the x11
 * namespace, and reads the wallpaper itself. That path finds a pixmap id in a property of the
 * root, asks the pixmap for its size and depth, and copies out the part asked for. Each step waits
 * for the server's reply, and a step that fails ends in an empty result.
 */
#include "Platform/X11/X11ScreenGrabber.h"

#include "Platform/X11/ScreenCapture.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/XcbReply.h"

#include <xcb/xcb.h>

#include <cstring>

namespace pelmot::platform::x11 {

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    // The 1 asks only for an atom that already exists: a name nobody has interned gives none, and
    // is not created by asking.
    const auto reply = own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The pixmap that wallpaper setters publish on the root window for pseudo-transparent programs.
std::optional<xcb_pixmap_t> rootBackgroundPixmap(xcb_connection_t* c)
{
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        const xcb_atom_t property = atom(c, name);
        if (property == XCB_ATOM_NONE)
            continue;
        const auto reply = own(xcb_get_property_reply(
            c, xcb_get_property(c, 0, rootWindow(), property, XCB_ATOM_PIXMAP, 0, 1), nullptr));
        std::optional<xcb_pixmap_t> pixmap;
        // A property of another type comes back without its value, so the length is checked before
        // the id is read.
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4)
            pixmap = *static_cast<xcb_pixmap_t*>(xcb_get_property_value(reply.get()));
        if (pixmap && *pixmap != XCB_NONE)
            return pixmap;
    }
    return std::nullopt;
}

std::optional<QImage> pixmapArea(xcb_connection_t* c, xcb_pixmap_t pixmap, const QRect& area)
{
    // The property can outlive the pixmap it names; the server then answers with an error and
    // there is no reply.
    const auto geometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, pixmap), nullptr));
    if (!geometry)
        return std::nullopt;
    // The server refuses to read past a pixmap's edge. From a 1920x1080 pixmap, an area 100 wide
    // at x 1900 yields a picture 20 wide.
    const QRect clipped = area & QRect(0, 0, geometry->width, geometry->height);
    if (clipped.isEmpty() || (geometry->depth != 24 && geometry->depth != 32))
        return std::nullopt;
    const auto reply = own(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, int16_t(clipped.x()), int16_t(clipped.y()),
                      uint16_t(clipped.width()), uint16_t(clipped.height()), ~0u),
        nullptr));
    // The view below reads four bytes a pixel, so a shorter reply would be overrun.
    if (!reply || xcb_get_image_data_length(reply.get()) < clipped.width() * clipped.height() * 4)
        return std::nullopt;
    const QImage view(xcb_get_image_data(reply.get()), clipped.width(), clipped.height(), clipped.width() * 4,
                      QImage::Format_RGB32);
    // The view only borrows the reply's bytes; the copy has its own.
    return view.copy();
}

} // namespace

// Without the x11 prefix the member would call itself.
bool X11ScreenGrabber::isAvailable() const { return x11::isAvailable(); }

std::expected<QImage, CaptureFailure> X11ScreenGrabber::grabArea(const QRect& area, bool withCursor,
                                                                 const std::vector<uint32_t>& ownWindows, bool settle)
{
    return x11::grabArea(area, withCursor, ownWindows, settle);
}

std::expected<QImage, CaptureFailure> X11ScreenGrabber::grabWindow(uint32_t window,
                                                                   const std::vector<uint32_t>& ownWindows)
{
    return x11::grabWindow(window, ownWindows);
}

void X11ScreenGrabber::prepare() { x11::prepareGrabs(); }

bool X11ScreenGrabber::setWindowBackground(uint32_t window, const QImage& picture)
{
    return x11::setWindowBackground(window, picture);
}

void X11ScreenGrabber::clearWindowBackground(uint32_t window) { x11::clearWindowBackground(window); }

std::vector<uint32_t> X11ScreenGrabber::ownTopLevelWindows() { return x11::ownTopLevelWindows(); }

std::optional<QImage> X11ScreenGrabber::wallpaper(const QRect& area)
{
    xcb_connection_t* c = connection();
    if (!c)
        return std::nullopt;
    const auto pixmap = rootBackgroundPixmap(c);
    if (!pixmap)
        return std::nullopt;
    return pixmapArea(c, *pixmap, area);
}

} // namespace pelmot::platform::x11
