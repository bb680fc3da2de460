#pragma once

#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

namespace pelmot::platform {

// Mouse-down and key-down events of the whole desktop, the way a recording shows them to its
// viewers. Only events that go to other applications are reported: a click on one of our windows
// that takes input, or a key typed while one of our windows has the focus, is not. Several
// monitors may be installed at once; each gets every event. Main thread.
class InputMonitor {
public:
    struct MouseDown {
        // Where the pointer is when the event is handled, in Qt's global coordinates (y down from
        // the primary screen's top).
        QPointF location;
        bool right = false;
    };

    struct KeyDown {
        // The key's position as stored shortcuts name it; nothing for keys without one.
        std::optional<quint32> virtualKeyCode;
        bool control = false;
        bool option = false;
        bool shift = false;
        bool command = false;
        // What the key types without modifiers; empty when it types nothing.
        QString charactersIgnoringModifiers;
    };

    using Token = quint64;
    using MouseDownHandler = std::function<void(const MouseDown&)>;
    using KeyDownHandler = std::function<void(const KeyDown&)>;

    virtual ~InputMonitor() = default;

    // The display server's events; where there is none (offscreen tests) a monitor that is always
    // refused.
    static InputMonitor& system();

    // Left and right presses only; a press that starts a drag counts, its motion does not. Nothing
    // when the desktop does not report global events.
    virtual std::optional<Token> addMouseDownMonitor(MouseDownHandler handler) = 0;
    // Every key press, auto-repeats included; modifier keys on their own are no key presses.
    virtual std::optional<Token> addKeyDownMonitor(KeyDownHandler handler) = 0;
    // Unknown or already removed tokens are ignored.
    virtual void removeMonitor(Token token) = 0;
};

} // namespace pelmot::platform
