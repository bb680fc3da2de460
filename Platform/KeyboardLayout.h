#pragma once

#include <QKeySequence>
#include <QString>

#include <optional>

class QKeyEvent;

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
    // The key's label: what the first layout with a Latin character on the key types there without
    // modifiers, or, where none has, the US layout; whichever layout is active, so that labels name
    // the key the grabs listen to. Empty when the key types nothing.
    virtual QString character(quint32 virtualKeyCode) = 0;
    // The Qt key that the key of a native scan code means in Latin letters: what the first layout
    // that types Latin letters puts on it, or, where no layout does, the US layout. 0 when the key
    // types no Latin character.
    virtual int latinKey(quint32 nativeScanCode) = 0;
};

// The key of an event by its Latin meaning, as the desktop's applications read Ctrl+letter and
// letter keys under any layout: a Cyrillic letter gives the Latin letter on the same key. Keys that
// type no letter, and Latin ones, are what the event says.
int latinKey(const QKeyEvent& event);
// Whether the event is the standard key sequence, with its key read by its Latin meaning.
bool matchesLatin(const QKeyEvent& event, QKeySequence::StandardKey standardKey);

} // namespace pelmot::platform
