#pragma once

#include <QString>
#include <Qt>

#include <optional>

class QKeyEvent;

namespace pelmot {

// One key combination: a virtual key code by key position and a Carbon modifier mask (command
// 256, shift 512, option 2048, control 4096).
struct HotKey {
    quint32 keyCode = 0;
    quint32 carbonModifiers = 0;

    bool operator==(const HotKey&) const = default;

    // Qt's modifier flags as a key event reports them: Meta (the Super key) is command, Alt is
    // option; keypad and group-switch flags are dropped.
    static HotKey fromModifiers(quint32 keyCode, Qt::KeyboardModifiers modifiers);
    // The combination a key press in one of our windows makes, for the shortcut recorder; nothing
    // when the key has no place among the virtual key codes.
    static std::optional<HotKey> fromKeyEvent(const QKeyEvent& event);

    // As a person reads it: "Alt+Shift+5" (see platform::KeyLabels).
    QString displayString() const;
};

size_t qHash(const HotKey& hotKey, size_t seed = 0) noexcept;

} // namespace pelmot
