#include "Platform/X11/MapExposeFilter.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

namespace pelmot::platform::x11 {

MapExposeFilter& MapExposeFilter::instance()
{
    static MapExposeFilter* filter = [] {
        auto* made = new MapExposeFilter;
        QCoreApplication::instance()->installNativeEventFilter(made);
        return made;
    }();
    return *filter;
}

void MapExposeFilter::follow(uint32_t window) { m_lastMap.try_emplace(window); }

void MapExposeFilter::forget(uint32_t window) { m_lastMap.erase(window); }

bool MapExposeFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || m_lastMap.empty())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    case XCB_MAP_NOTIFY: {
        const auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        // Sent to the window itself and to its parent; only the window's own copy names it twice.
        if (mapped->event != mapped->window)
            return false;
        if (const auto found = m_lastMap.find(mapped->window); found != m_lastMap.end())
            found->second = mapped->sequence;
        return false;
    }
    case XCB_EXPOSE: {
        const auto* exposed = reinterpret_cast<const xcb_expose_event_t*>(event);
        const auto found = m_lastMap.find(exposed->window);
        if (found == m_lastMap.end() || found->second != exposed->sequence)
            return false;
        // The last rectangle of the map's exposure; a number seen again after the counter wraps
        // belongs to something else.
        if (exposed->count == 0)
            found->second.reset();
        return true;
    }
    default:
        return false;
    }
}

} // namespace pelmot::platform::x11
