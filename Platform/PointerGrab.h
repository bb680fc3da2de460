#pragma once

#include <QPointF>

#include <functional>

namespace pelmot::platform {

// Takes the pointer away from every other client of the desktop and reports what it does. While
// held, presses, releases and moves reach only the handler, wherever the pointer is; the desktop
// gives the pointer back by itself when this process ends.
class PointerGrab {
public:
    // Event types, numbered like the mouse tap numbers them.
    enum Type : quint32 { leftDown = 1, leftUp = 2, rightDown = 3, rightUp = 4, moved = 5, leftDragged = 6 };
    // `location` is in Qt's global coordinates (y down from the primary screen's top); the click
    // count is 1 for a single press, 2 for the second press of a double click, and so on.
    using Handler = std::function<void(quint32 type, QPointF location, qint64 clickCount)>;

    virtual ~PointerGrab() = default;

    // The desktop's grab; where there is none (no X server, offscreen tests) one that is always
    // refused.
    static PointerGrab& system();

    // False when the desktop refuses (another client holds the pointer, or there is no pointer)
    // and while this grab is already held.
    virtual bool start(Handler handler) = 0;
    // Gives the pointer back; safe when nothing is held.
    virtual void stop() = 0;
    virtual bool isHeld() const = 0;
};

} // namespace pelmot::platform
