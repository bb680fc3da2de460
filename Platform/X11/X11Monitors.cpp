#include "Platform/X11/X11Monitors.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/XcbReply.h"

#include <QCoreApplication>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstring>

namespace pelmot::platform::x11 {

namespace {

xcb_atom_t internedAtom(xcb_connection_t* c, const char* name)
{
    const auto reply = own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<uint32_t> rootCardinal(xcb_connection_t* c, xcb_atom_t property)
{
    const auto reply = own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, rootWindow(), property, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}

// Asked once: the server's extensions do not change while it runs.
bool hasMonitors(xcb_connection_t* c)
{
    static const bool has = [c] {
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_randr_id);
        if (!extension || !extension->present)
            return false;
        const auto version = own(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
        return version && (version->major_version > 1 || version->minor_version >= 5);
    }();
    return has;
}

} // namespace

std::optional<std::vector<Monitor>> monitors()
{
    xcb_connection_t* c = connection();
    if (!c || !hasMonitors(c))
        return std::nullopt;
    const auto reply = own(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, rootWindow(), 1), nullptr));
    if (!reply)
        return std::nullopt;
    std::vector<Monitor> result;
    // The names are asked for all at once, so that they cost one round trip together.
    std::vector<std::pair<xcb_get_atom_name_cookie_t, QRect>> asked;
    std::vector<bool> primary;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
        asked.emplace_back(xcb_get_atom_name(c, it.data->name), QRect(it.data->x, it.data->y, it.data->width, it.data->height));
        primary.push_back(it.data->primary);
    }
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const auto name = own(xcb_get_atom_name_reply(c, asked[i].first, nullptr));
        Monitor monitor{name ? QString::fromUtf8(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()))
                             : QString(),
                        asked[i].second};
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
    static const xcb_atom_t areas = internedAtom(c, "_NET_WORKAREA");
    static const xcb_atom_t current = internedAtom(c, "_NET_CURRENT_DESKTOP");
    if (areas == XCB_ATOM_NONE)
        return std::nullopt;
    const uint32_t desktop = rootCardinal(c, current).value_or(0);
    const auto reply = own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, rootWindow(), areas, XCB_ATOM_CARDINAL, desktop * 4, 4), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 16)
        return std::nullopt;
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return QRect(int(values[0]), int(values[1]), int(values[2]), int(values[3]));
}

MonitorWatch::MonitorWatch(std::function<void()> changed)
    : m_changed(std::move(changed))
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_randr_id);
    if (!extension || !extension->present)
        return;
    m_firstEvent = extension->first_event;
    // Qt asks for the same events on the root window; asking again costs nothing and keeps them
    // coming whatever Qt does.
    xcb_randr_select_input(c, rootWindow(),
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE
                               | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
    xcb_flush(c);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

MonitorWatch::~MonitorWatch()
{
    if (m_firstEvent && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool MonitorWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const uint8_t type = static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7f;
    if (type == m_firstEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == m_firstEvent + XCB_RANDR_NOTIFY)
        m_changed();
    return false;
}

} // namespace pelmot::platform::x11
