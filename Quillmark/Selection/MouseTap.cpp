#include "Quillmark/Selection/MouseTap.h"

#include "Platform/PointerGrab.h"
#include "Platform/Screens.h"

namespace pelmot {

MouseTap::MouseTap(std::function<void(const Event&)> handler)
    : MouseTap(std::move(handler), platform::PointerGrab::system())
{
}

MouseTap::MouseTap(std::function<void(const Event&)> handler, platform::PointerGrab& grab)
    : m_handler(std::move(handler))
    , m_grab(grab)
{
}

MouseTap::~MouseTap() { stop(); }

std::shared_ptr<MouseTap> MouseTap::holdPointer()
{
    auto tap = std::make_shared<MouseTap>(nullptr);
    return tap->start() ? tap : nullptr;
}

void MouseTap::handOver(std::function<void(const Event&)> handler)
{
    m_handler = std::move(handler);
    // One at a time: the handler may stop the tap, and what waits after that goes with it.
    while (m_running && !m_waiting.empty()) {
        const Event event = m_waiting.front();
        m_waiting.pop_front();
        m_handler(event);
    }
    m_waiting.clear();
}

bool MouseTap::start()
{
    if (m_running)
        return true;
    m_running = m_grab.start([this](quint32 type, QPointF location, qint64 clickCount) {
        handle(type, location, clickCount);
    });
    return m_running;
}

void MouseTap::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_grab.stop();
}

bool MouseTap::handle(quint32 type, QPointF location, qint64 clickCount)
{
    if (type == tapDisabledByTimeout || type == tapDisabledByUserInput) {
        // A grab broken from outside is taken again; the notice itself always passes.
        if (m_running && !m_grab.isHeld()) {
            m_running = false;
            start();
        }
        return false;
    }
    const Point point{location.x(), platform::Screens::primaryHeight() - location.y()};
    const auto deliver = [this](Event event) {
        if (m_handler)
            m_handler(event);
        else
            m_waiting.push_back(event);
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
