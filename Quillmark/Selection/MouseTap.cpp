#include "Quillmark/Selection/MouseTap.h"

#include "Platform/Screens.h"

namespace pelmot {

MouseTap::MouseTap(std::function<void(const Event&)> handler)
    : m_handler(std::move(handler))
{
}

MouseTap::~MouseTap() { stop(); }

bool MouseTap::start()
{
    // Swallowing other applications' mouse events on X11 takes an active pointer grab, which
    // outlives a crash or a hang of ours and leaves the user without a mouse. The selection
    // follows the pointer through its own full-screen windows instead.
    return false;
}

void MouseTap::stop() {}

bool MouseTap::handle(quint32 type, QPointF location, qint64 clickCount)
{
    if (type == tapDisabledByTimeout || type == tapDisabledByUserInput) {
        // A running tap would be switched on again here; the notice itself always passes.
        return false;
    }
    const Point point{location.x(), platform::Screens::primaryHeight() - location.y()};
    const auto deliver = [this](Event event) {
        if (m_handler)
            m_handler(event);
    };
    switch (type) {
    case leftMouseDown:
        deliver(Event{Event::Type::down, point, int(clickCount)});
        break;
    case leftMouseUp:
        deliver(Event{Event::Type::up, point, 0});
        break;
    case rightMouseDown:
        deliver(Event{Event::Type::rightDown, Point{}, 0});
        break;
    case mouseMoved:
        deliver(Event{Event::Type::moved, point, 0});
        break;
    case leftMouseDragged:
        deliver(Event{Event::Type::dragged, point, 0});
        break;
    default:
        break;
    }
    return true;
}

namespace BackgroundCursor {
// X lets a client set the pointer shape over its own windows whether or not it is active, so there
// is nothing to switch on.
void enable() {}
} // namespace BackgroundCursor

} // namespace pelmot
