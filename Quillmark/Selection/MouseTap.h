#pragma once

#include "Platform/Geometry.h"

#include <QPointF>

#include <functional>

namespace pelmot {

// Takes the pointer away from other applications while a selection is being drawn, reporting
// each mouse event in global coordinates (y up). X11 has no session event tap that can swallow
// events without a pointer grab, and a grab the user may not escape is worse than none, so
// `start()` reports that no tap could be made and the selection uses its own windows' events.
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

    explicit MouseTap(std::function<void(const Event&)> handler);
    ~MouseTap();
    MouseTap(const MouseTap&) = delete;
    MouseTap& operator=(const MouseTap&) = delete;

    // False when the system refuses to make the tap; always so on X11.
    bool start();
    // Safe when nothing was started, and more than once.
    void stop();

    // One event from the window server (y down from the top of the primary screen): passes it to
    // the handler and returns whether it is swallowed.
    bool handle(quint32 type, QPointF location, qint64 clickCount);

private:
    std::function<void(const Event&)> m_handler;
};

// Lets the selection overlay set the pointer's shape while another application is active.
namespace BackgroundCursor {
void enable();
}

} // namespace pelmot
