/*
 * Reads the monitor list and the work area from the X server over Qt's connection, and calls back
 * when an event says either may have changed. The readers ask the server afresh on each call; only
 * the atoms and the RandR check are kept, in function statics. The watch delivers no values: it
 * widens the root's event mask, filters Qt's native events and runs its callback, after which the
 * readers can be asked again.
 */
#include "Platform/X11/X11Monitors.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/XcbReply.h"

#include <QCoreApplication>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstring>

namespace pelmot::platform::x11 {

namespace {

// Lengths in the request count 32-bit units, so 1 asks for a single value, while the length in the
// reply is in bytes, hence the 4. A missing property comes back with format 0 and gives nothing.
std::optional<uint32_t> rootCardinal(xcb_connection_t* c, xcb_atom_t property)
{
    const auto reply = own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, rootWindow(), property, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}

// The root properties the work area is read from, interned once, both in one round trip.
struct WorkAreaAtoms {
    xcb_atom_t areas = XCB_ATOM_NONE;
    xcb_atom_t currentDesktop = XCB_ATOM_NONE;
};

const WorkAreaAtoms& workAreaAtoms(xcb_connection_t* c)
{
    // Filled on the first call, with that call's connection; later calls return the same atoms
    // without asking the server.
    static const WorkAreaAtoms atoms = [c] {
        const auto intern = [c](const char* name) { return xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name); };
        const xcb_intern_atom_cookie_t areas = intern("_NET_WORKAREA");
        const xcb_intern_atom_cookie_t current = intern("_NET_CURRENT_DESKTOP");
        const auto atom = [c](xcb_intern_atom_cookie_t cookie) {
            const auto reply = own(xcb_intern_atom_reply(c, cookie, nullptr));
            return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        };
        // Both requests were sent above before this first wait for a reply; interning and waiting
        // one by one would take two round trips.
        return WorkAreaAtoms{.areas = atom(areas), .currentDesktop = atom(current)};
    }();
    return atoms;
}

// Asked once: the server's extensions do not change while it runs.
bool hasMonitors(xcb_connection_t* c)
{
    static const bool has = [c] {
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_randr_id);
        if (!extension || !extension->present)
            return false;
        const auto version = own(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
        // RandR has had monitor objects since 1.5: a server answering 1.4 is turned down, 1.5 and
        // 2.0 pass.
        return version && (version->major_version > 1 || version->minor_version >= 5);
    }();
    return has;
}

} // namespace

// Nothing means the list can't be had: no X11 connection, RandR too old, a failed request or no
// monitors. A returned list is never empty.
std::optional<std::vector<Monitor>> monitors()
{
    xcb_connection_t* c = connection();
    if (!c || !hasMonitors(c))
        return std::nullopt;
    // The final 1 asks for active monitors only.
    const auto reply = own(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, rootWindow(), 1), nullptr));
    if (!reply)
        return std::nullopt;
    std::vector<Monitor> result;
    // The names are asked for all at once, so that they cost one round trip together.
    std::vector<std::pair<xcb_get_atom_name_cookie_t, QRect>> asked;
    // Runs parallel to asked: entry i of both belongs to the same monitor, so they must be filled
    // together.
    std::vector<bool> primary;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
        asked.emplace_back(xcb_get_atom_name(c, it.data->name), QRect(it.data->x, it.data->y, it.data->width, it.data->height));
        primary.push_back(it.data->primary);
    }
    for (std::size_t i = 0; i < asked.size(); ++i) {
        // A name that can't be fetched leaves the monitor in the list with an empty name, as its
        // geometry is already known.
        const auto name = own(xcb_get_atom_name_reply(c, asked[i].first, nullptr));
        Monitor monitor{name ? QString::fromUtf8(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()))
                             : QString(),
                        asked[i].second};
        // The primary monitor goes to the front and the others keep the server's order: A, B, C
        // with B primary becomes B, A, C.
        if (primary[i])
            result.insert(result.begin(), std::move(monitor));
        else
            result.push_back(std::move(monitor));
    }
    if (result.empty())
        return std::nullopt;
    return result;
}

std::optional<QRect> workArea()
{
    xcb_connection_t* c = connection();
    if (!c)
        return std::nullopt;
    const WorkAreaAtoms& atoms = workAreaAtoms(c);
    if (atoms.areas == XCB_ATOM_NONE)
        return std::nullopt;
    // Without a readable current desktop, the first desktop's area is used.
    const uint32_t desktop = rootCardinal(c, atoms.currentDesktop).value_or(0);
    // The property holds four values per desktop: x, y, width and height. The offset counts 32-bit
    // values, so desktop 2 starts at 8 and reads values 8 to 11.
    const auto reply = own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, rootWindow(), atoms.areas, XCB_ATOM_CARDINAL, desktop * 4, 4), nullptr));
    // Four values of 4 bytes make 16; a list too short for this desktop gives nothing rather than
    // a partial rectangle.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 16)
        return std::nullopt;
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return QRect(int(values[0]), int(values[1]), int(values[2]), int(values[3]));
}

// Without an X11 connection the watch stays idle and the callback is never called.
MonitorWatch::MonitorWatch(std::function<void()> changed)
    : m_changed(std::move(changed))
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    const WorkAreaAtoms& atoms = workAreaAtoms(c);
    m_workArea = atoms.areas;
    m_currentDesktop = atoms.currentDesktop;
    // A monitor that a client sets or deletes is announced only as a new configuration of the
    // root, the work area and the current desktop as property changes of it. Both are added to
    // the root's events this connection already asks for: one mask per client serves Qt too.
    const auto attributes =
        own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, rootWindow()), nullptr));
    // Changing the event mask replaces this client's whole mask on the root, so the bits already
    // set are read first and kept; leaving them out would cut off events Qt relies on.
    const uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_STRUCTURE_NOTIFY
        | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, rootWindow(), XCB_CW_EVENT_MASK, &mask);
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_randr_id);
    if (extension && extension->present) {
        m_firstRandrEvent = extension->first_event;
        // Qt asks for the same events on the root window; asking again costs nothing and keeps
        // them coming whatever Qt does.
        xcb_randr_select_input(c, rootWindow(),
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE
                                   | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
    }
    xcb_flush(c);
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_watching = true;
}

MonitorWatch::~MonitorWatch()
{
    // The filter was installed only if m_watching is set, and the application object may already
    // be gone when the watch is destroyed.
    if (m_watching && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool MonitorWatch::reportsChange(const xcb_generic_event_t* event) const
{
    // The top bit marks events sent by another client with SendEvent; masking it off leaves the
    // plain event type.
    const uint8_t type = event->response_type & 0x7f;
    // Other windows on this connection can report configurations too, so only the root's counts.
    if (type == XCB_CONFIGURE_NOTIFY)
        return reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == rootWindow();
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        return property->window == rootWindow()
            && (property->atom == m_workArea || property->atom == m_currentDesktop);
    }
    // Extension event numbers are assigned by the server, so they are compared relative to the
    // first one; 0 means RandR was absent.
    return m_firstRandrEvent != 0
        && (type == m_firstRandrEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == m_firstRandrEvent + XCB_RANDR_NOTIFY);
}

bool MonitorWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    // The callback runs inside Qt's event dispatch, once per matching event, so one monitor change
    // can call it several times.
    if (eventType == "xcb_generic_event_t" && reportsChange(static_cast<const xcb_generic_event_t*>(message)))
        m_changed();
    // False lets Qt go on handling the event, which it needs for its own screen tracking.
    return false;
}

} // namespace pelmot::platform::x11
