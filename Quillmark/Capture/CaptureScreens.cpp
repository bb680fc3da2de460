/*
 * Answers which screen a point or rectangle belongs to, copies the desktop wallpaper out of the X
 * server, and tests whether a path lies in a folder. The screen list is read afresh on each call,
 * and its first entry serves as the fallback screen and gives the height for converting to and
 * from Qt coordinates. For the wallpaper, a screen frame is turned into native pixels and cut out
 * of the pixmap published on the root window; a step that fails yields no image.
 */
#include "Quillmark/Capture/CaptureScreens.h"

#include "Platform/CoordinateSpace.h"
#include "Platform/X11/NativePixels.h"
#include "Platform/X11/X11Connection.h"

#include <QCursor>
#include <QDir>

#include <xcb/xcb.h>
#include <cstring>

#include <cstdlib>

namespace pelmot::CaptureScreens {

// A point outside all screens, as in a gap between monitors, gives the first screen; an empty list
// gives the zero rectangle.
Rect activeScreenFrame(Point mouse, const std::vector<platform::Screen>& screens)
{
    for (const platform::Screen& screen : screens)
        if (screen.frame.contains(mouse))
            return screen.frame;
    return screens.empty() ? Rect::zero() : screens.front().frame;
}

Rect activeScreenFrame()
{
    // One list serves both the conversion and the lookup, so the two agree if a monitor is plugged
    // in meanwhile.
    const auto screens = platform::Screens::all();
    const double height = screens.empty() ? 0 : screens.front().frame.height();
    return activeScreenFrame(fromQtPoint(QCursor::pos(), height), screens);
}

double primaryHeight()
{
    const auto screens = platform::Screens::all();
    return screens.empty() ? 0 : screens.front().frame.height();
}

// The first screen touched wins, not the one with the largest share. With screens spanning 0 to
// 1920 and 1920 to 3840, a rectangle from 1900 to 2500 gets the first, though only 20 of its 600
// units lie there.
Rect screenFrameTouching(const Rect& rect)
{
    for (const platform::Screen& screen : platform::Screens::all())
        if (screen.frame.intersects(rect))
            return screen.frame;
    return activeScreenFrame();
}

double scaleOfScreenTouching(const Rect& rect)
{
    for (const platform::Screen& screen : platform::Screens::all())
        if (screen.frame.intersects(rect))
            return screen.backingScaleFactor;
    return 2.0;
}

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    // The 1 asks only for an existing atom, so looking up a name nobody has used does not create
    // it.
    auto cookie = xcb_intern_atom(c, 1, uint16_t(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// The pixmap that wallpaper setters publish on the root window for pseudo-transparent programs.
std::optional<xcb_pixmap_t> rootBackgroundPixmap(xcb_connection_t* c)
{
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        const xcb_atom_t property = atom(c, name);
        if (property == XCB_ATOM_NONE)
            continue;
        auto cookie = xcb_get_property(c, 0, platform::x11::rootWindow(), property, XCB_ATOM_PIXMAP, 0, 1);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
        std::optional<xcb_pixmap_t> pixmap;
        // A missing property has format 0 and one of another type returns no bytes, so both tests
        // must pass before the value is read.
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            pixmap = *static_cast<xcb_pixmap_t*>(xcb_get_property_value(reply));
        std::free(reply);
        if (pixmap && *pixmap != XCB_NONE)
            return pixmap;
    }
    return std::nullopt;
}

std::optional<QImage> pixmapArea(xcb_connection_t* c, xcb_pixmap_t pixmap, const QRect& area)
{
    auto geometryCookie = xcb_get_geometry(c, pixmap);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, geometryCookie, nullptr);
    if (!geometry)
        return std::nullopt;
    const QRect bounds(0, 0, geometry->width, geometry->height);
    const uint8_t depth = geometry->depth;
    std::free(geometry);
    // The server rejects an area reaching outside the pixmap. On a 1920 by 1080 pixmap, 100 by 50
    // pixels at x 1900 shrink to 20 by 50, so the image can be smaller than asked.
    const QRect clipped = area & bounds;
    if (clipped.isEmpty() || (depth != 24 && depth != 32))
        return std::nullopt;
    auto cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, int16_t(clipped.x()), int16_t(clipped.y()),
                                uint16_t(clipped.width()), uint16_t(clipped.height()), ~0u);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(c, cookie, nullptr);
    if (!reply)
        return std::nullopt;
    const int bytes = xcb_get_image_data_length(reply);
    std::optional<QImage> image;
    // Requires four bytes per pixel, 4000 for 20 by 50. A server packing 24-bit pixels into three
    // bytes sends 3000, which gives no image.
    if (bytes >= clipped.width() * clipped.height() * 4) {
        const QImage view(xcb_get_image_data(reply), clipped.width(), clipped.height(), clipped.width() * 4,
                          QImage::Format_RGB32);
        // The view only borrows the reply's memory, so the pixels are copied before it is freed.
        image = view.copy();
    }
    std::free(reply);
    return image;
}

} // namespace

// Returns the wallpaper of the whole screen that the rectangle touches, not just the part behind
// it.
std::optional<QImage> wallpaper(const Rect& rect)
{
    const auto screens = platform::Screens::all();
    if (screens.empty())
        return std::nullopt;
    Rect frame = screens.front().frame;
    for (const platform::Screen& screen : screens)
        if (screen.frame.intersects(rect)) {
            frame = screen.frame;
            break;
        }
    xcb_connection_t* c = platform::x11::connection();
    if (!c)
        return std::nullopt;
    const auto pixmap = rootBackgroundPixmap(c);
    if (!pixmap)
        return std::nullopt;
    const QRect native = platform::x11::toNative(toQtRect(frame, screens.front().frame.height()));
    return pixmapArea(c, *pixmap, native);
}

bool isInsideFolder(const QString& path, const QString& folder)
{
    const QString p = QDir::cleanPath(path);
    QString f = QDir::cleanPath(folder);
    if (p == f)
        return true;
    // The slash stops "/a/Shots2/x.png" from counting as inside "/a/Shots". The root folder
    // already ends in one.
    if (!f.endsWith(u'/'))
        f += u'/';
    return p.startsWith(f);
}

} // namespace pelmot::CaptureScreens
