/*
 * Clears an application's own windows out of a screen area without unmapping them, and later puts
 * them back. hide() records how to undo each change before it makes any, then blocks until the
 * area has stopped being repainted or a time limit passes. restore() replays those records and
 * empties the list, and the destructor calls it too. Everything runs over one X connection, whose
 * event queue the wait drains.
 */
#include "Platform/X11/OwnWindowHider.h"

#include "Platform/Logging.h"
#include "Platform/X11/WindowStack.h"
#include "Platform/X11/XcbReply.h"

#include <xcb/damage.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace pelmot::platform::x11 {

namespace {

// The focus itself is of no interest. The server handles a connection's requests in order, so once
// this reply arrives, everything sent before it has been done.
void sync(xcb_connection_t* c)
{
    own(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Off every screen: a window moved here covers nothing.
constexpr int farAway = -30000;

void moveTo(xcb_connection_t* c, uint32_t window, QPoint position)
{
    // The values must come in the order of the mask bits, x before y. A negative coordinate keeps
    // its bit pattern in the 32-bit slot, and the server reads it back as signed.
    const uint32_t values[] = {uint32_t(position.x()), uint32_t(position.y())};
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
}

} // namespace

OwnWindowHider::OwnWindowHider(xcb_connection_t* connection)
    : m_connection(connection)
{
}

// The connection must still be open here if windows are hidden, because restore() sends requests
// on it.
OwnWindowHider::~OwnWindowHider() { restore(); }

// With `settle`, the repaint wait runs even when no window has to be hidden. Calls may follow each
// other without a restore() between them: windows already moved away or left with an empty shape
// fail the tests below, so their saved state is not replaced by the hidden one.
void OwnWindowHider::hide(const std::vector<uint32_t>& windows, const QRect& area, bool settle)
{
    xcb_connection_t* c = m_connection;
    if (!c || (windows.empty() && !settle))
        return;
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    if (!shape || !shape->present)
        return;

    std::vector<Hidden> toHide;
    for (const uint32_t window : windows) {
        const auto described = describeWindow(c, window);
        if (!described || !described->viewable || !described->frame.intersects(area))
            continue;
        // A window embedded into someone else's (a tray icon) has a foreign top-level, which
        // must stay; only our own top-levels and the frames the window manager made for them go.
        if (described->toplevel != described->id && !described->managed)
            continue;
        const bool duplicate = std::any_of(toHide.begin(), toHide.end(),
                                           [&](const Hidden& h) { return h.toplevel == described->toplevel; });
        if (duplicate)
            continue;
        Hidden hidden;
        hidden.toplevel = described->toplevel;
        // A position is saved only for unmanaged windows, and its presence later selects moving
        // over shaping, both here and in restore().
        if (!described->managed)
            hidden.movedFrom = described->frame.topLeft();
        const auto extents = own(xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, hidden.toplevel), nullptr));
        // A window whose shape cannot be read stays visible, since restore() would have nothing to
        // put back.
        if (!extents)
            continue;
        hidden.wasShaped = extents->bounding_shaped;
        if (hidden.wasShaped) {
            const auto shapeRects = own(xcb_shape_get_rectangles_reply(
                c, xcb_shape_get_rectangles(c, hidden.toplevel, XCB_SHAPE_SK_BOUNDING), nullptr));
            if (!shapeRects)
                continue;
            hidden.ordering = shapeRects->ordering;
            const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(shapeRects.get());
            for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(shapeRects.get()); ++i)
                hidden.rectangles.emplace_back(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
            // A window shaped around the area (a dim with a hole) is not in its picture, and
            // hiding it would make it flicker on every grab.
            const QPoint origin = described->frame.topLeft();
            // Shape rectangles are relative to the window: with the frame at (100, 50), one at
            // (10, 10) lies at (110, 60) on the screen. A shape without rectangles matches
            // nothing, so that window is skipped.
            const bool overArea = std::any_of(hidden.rectangles.begin(), hidden.rectangles.end(),
                                              [&](const QRect& r) { return r.translated(origin).intersects(area); });
            if (!overArea)
                continue;
        }
        toHide.push_back(std::move(hidden));
    }
    if (toHide.empty() && !settle)
        return;

    // Damage must be watched before the windows go, or the first repaints would be missed.
    own(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    const xcb_query_extension_reply_t* damageExtension = xcb_get_extension_data(c, &xcb_damage_id);
    uint32_t damage = XCB_NONE;
    // If the extension is absent, `damage` stays XCB_NONE and no event can prolong the wait, which
    // then lasts the shorter of quietPeriod and longestWait.
    if (damageExtension && damageExtension->present) {
        damage = xcb_generate_id(c);
        xcb_damage_create(c, damage, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root,
                          XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    }
    for (Hidden& hidden : toHide) {
        if (hidden.movedFrom) {
            moveTo(c, hidden.toplevel, QPoint(farAway, farAway));
        } else {
            // Zero rectangles make the bounding shape empty: the window stays mapped and in place
            // but shows nothing.
            xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                                 hidden.toplevel, 0, 0, 0, nullptr);
        }
        m_hidden.push_back(std::move(hidden));
    }
    // The hiding is done on the server before the wait starts its clock.
    sync(c);
    waitForRepaint(area, damage);
    if (damage != XCB_NONE)
        xcb_damage_destroy(c, damage);
}

// Every event taken from the queue is freed whatever its type, so nothing else can rely on
// receiving events from this connection during the wait.
void OwnWindowHider::waitForRepaint(const QRect& area, uint32_t damage)
{
    using Clock = std::chrono::steady_clock;
    xcb_connection_t* c = m_connection;
    const auto start = Clock::now();
    auto lastDamage = start;
    int repaints = 0;
    const xcb_query_extension_reply_t* damageExtension = xcb_get_extension_data(c, &xcb_damage_id);
    const uint8_t damageNotify = damageExtension ? damageExtension->first_event + XCB_DAMAGE_NOTIFY : 0;
    pollfd descriptor{.fd = xcb_get_file_descriptor(c), .events = POLLIN, .revents = 0};

    for (;;) {
        // Empties the queue before sleeping: events that xcb read while waiting for a reply are
        // already in memory and would not wake poll().
        while (auto* event = xcb_poll_for_event(c)) {
            if (damage != XCB_NONE && (event->response_type & 0x7f) == damageNotify) {
                const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
                const QRect damaged(notify->area.x, notify->area.y, notify->area.width, notify->area.height);
                // The damage object watches the root window, so its rectangles are in the same
                // coordinates as `area`. Repaints elsewhere do not prolong the wait.
                if (notify->damage == damage && damaged.intersects(area)) {
                    lastDamage = Clock::now();
                    ++repaints;
                }
            }
            std::free(event);
        }
        const auto now = Clock::now();
        // Each repaint in the area restarts the quiet period: one seen 10 ms after the start moves
        // the earliest quiet end to 10 ms plus quietPeriod. An area that never stops changing is
        // given up on at longestWait.
        const bool quiet = now - start >= quietPeriod && now - lastDamage >= quietPeriod;
        if (quiet || now - start >= longestWait) {
            qCDebug(lcPlatform) << "own windows hidden; the area settled" << (quiet ? "after" : "not within")
                                << std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count() << "ms," << repaints
                                << "repaints seen";
            return;
        }
        // The 2 ms timeout lets the loop check its time limits even when no event arrives.
        poll(&descriptor, 1, 2);
    }
}

void OwnWindowHider::restore()
{
    xcb_connection_t* c = m_connection;
    // A null connection also ends here, because hide() records nothing without one.
    if (m_hidden.empty())
        return;
    for (const Hidden& hidden : m_hidden) {
        if (hidden.movedFrom) {
            moveTo(c, hidden.toplevel, *hidden.movedFrom);
        } else if (hidden.wasShaped) {
            std::vector<xcb_rectangle_t> rects;
            for (const QRect& r : hidden.rectangles)
                rects.push_back({int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
            // The rectangles go back in the sequence the server gave them, so the ordering it
            // reported still describes them.
            xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, hidden.ordering, hidden.toplevel, 0, 0,
                                 uint32_t(rects.size()), rects.data());
        } else {
            // A mask of XCB_NONE removes the bounding shape altogether, so the window is unshaped
            // again and not merely shaped to its current size.
            xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, hidden.toplevel, 0, 0, XCB_NONE);
        }
    }
    m_hidden.clear();
    xcb_flush(c);
}

} // namespace pelmot::platform::x11
