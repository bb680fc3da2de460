#pragma once

#include <QtGlobal>

#include <functional>
#include <span>
#include <vector>

namespace pelmot::platform {

// Carbon modifier bits, the form stored shortcuts keep their modifiers in.
namespace CarbonModifiers {
inline constexpr quint32 command = 256; // the Super key here
inline constexpr quint32 shift = 512;
inline constexpr quint32 option = 2048; // the Alt key here
inline constexpr quint32 control = 4096;
} // namespace CarbonModifiers

// System-wide key combinations. A combination is named as stored shortcuts name it: a virtual key
// code by key position (0 is the A key, 21 the 4 key, 49 Space) and a Carbon modifier mask, so a
// shortcut stays on the same keys whatever the keyboard layout.
class GlobalHotKeys {
public:
    virtual ~GlobalHotKeys() = default;

    // The desktop's service; where the desktop has none (no X server, offscreen tests) a service
    // that refuses every combination.
    static GlobalHotKeys& system();

    struct Combination {
        quint32 identifier;
        quint32 keyCode;
        quint32 carbonModifiers;
    };

    // Claims each combination under its identifier, asking the desktop about all of them at once,
    // and answers for each in order. False where the desktop refuses one: another program or this
    // one already holds it (an earlier one of the list too), or this keyboard has no such key.
    virtual std::vector<bool> add(std::span<const Combination> combinations) = 0;
    // Gives the combination back; an unknown identifier is ignored.
    virtual void remove(quint32 identifier) = 0;
    // Called on the main thread for every press and release of a claimed combination. A key held
    // down reports one press, however long it auto-repeats, and one release.
    virtual void setHandler(std::function<void(quint32 identifier, bool released)> handler) = 0;
};

} // namespace pelmot::platform
