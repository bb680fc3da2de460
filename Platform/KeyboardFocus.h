#pragma once

#include <cstdint>
#include <optional>

namespace pelmot::platform {

// The window the user types into, and handing the keyboard back to it. A window of ours that takes
// the keyboard for a moment leaves it, once gone, to whatever the window manager picks, and not
// every manager picks the window that had it before. Main thread.
class KeyboardFocus {
public:
    virtual ~KeyboardFocus() = default;

    // The display server's; where there is none (offscreen tests) one that sees no window.
    static KeyboardFocus& system();

    // The window that has the keyboard now, of another application or one of ours that the window
    // manager keeps; nothing when none has, or an overlay or panel of ours has it.
    virtual std::optional<uint32_t> holder() = 0;
    // Asks for `window` to have the keyboard again, through the window manager where one runs.
    // Nothing happens when it is gone.
    virtual void giveTo(uint32_t window) = 0;
};

} // namespace pelmot::platform
