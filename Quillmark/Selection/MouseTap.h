#pragma once

#include "Platform/Geometry.h"

#include <QPointF>

#include <deque>
#include <functional>
#include <memory>

namespace pelmot {

namespace platform {
class PointerGrab;
}

// Takes the pointer away from other applications while a selection is being chosen or drawn,
// reporting each mouse event in global coordinates (y up). On X11 that is an active pointer grab,
// which the server ends by itself should this process die.
class MouseTap {
public:
    struct Event {
        enum class Type { moved, down, dragged, up, rightDown };
        Type type = Type::moved;
        Point point;        // not used by rightDown
        int clickCount = 0; // down only
        bool operator==(const Event&) const = default;
    };

    // Event types as the window server numbers them.
    enum SourceType : quint32 {
        leftMouseDown = 1,
        leftMouseUp = 2,
        rightMouseDown = 3,
        rightMouseUp = 4,
        mouseMoved = 5,
        leftMouseDragged = 6,
        tapDisabledByTimeout = 0xFFFFFFFE,
        tapDisabledByUserInput = 0xFFFFFFFF,
    };

    // Holds the pointer for a selection that is about to open, before anything handles it: what
    // the user does meanwhile waits, in order, for `handOver`. Nothing when the desktop refuses.
    static std::shared_ptr<MouseTap> holdPointer();

    // On the desktop's pointer grab; events that come while `handler` is empty wait for `handOver`.
    explicit MouseTap(std::function<void(const Event&)> handler);
    MouseTap(std::function<void(const Event&)> handler, platform::PointerGrab& grab);
    ~MouseTap();
    MouseTap(const MouseTap&) = delete;
    MouseTap& operator=(const MouseTap&) = delete;

    // False when the desktop refuses the grab (another client holds the pointer, no display).
    bool start();
    // Safe when nothing was started, and more than once.
    void stop();
    bool isRunning() const { return m_running; }
    // Passes every event to `handler` from now on, those that waited first, until the tap stops.
    void handOver(std::function<void(const Event&)> handler);

    // One event from the window server (y down from the top of the primary screen): passes it to
    // the handler and returns whether it is swallowed.
    bool handle(quint32 type, QPointF location, qint64 clickCount);

private:
    std::function<void(const Event&)> m_handler;
    std::deque<Event> m_waiting;
    platform::PointerGrab& m_grab;
    bool m_running = false;
};

// Lets the selection overlay set the pointer's shape while another application is active.
namespace BackgroundCursor {
void enable();
}

} // namespace pelmot
