#pragma once

#include <QString>

#include <optional>

namespace pelmot::platform {

// The keyboard as stored shortcuts see it: virtual key codes name keys by position (0 is the A
// key, 21 the 4 key, 49 Space), whatever the layout. Main thread.
class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;

    // The display server's keyboard; where there is none (offscreen tests) a keyboard without keys.
    static KeyboardLayout& system();

    // The virtual key code of the key that a key event in one of our windows reports by its native
    // scan code; nothing when that key has no virtual key code.
    virtual std::optional<quint32> virtualKeyCode(quint32 nativeScanCode) = 0;
    // What the current layout types on the key without modifiers, or, when the current layout
    // types no Latin letters, the first layout that does. Empty when the key types nothing.
    virtual QString character(quint32 virtualKeyCode) = 0;
};

} // namespace pelmot::platform
