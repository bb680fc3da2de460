/*
 * Chooses the keyboard backend and reads key events by their Latin meaning, so that shortcuts work
 * under a non-Latin layout.
 */
#include "Platform/KeyboardLayout.h"

#include "Platform/X11/BackendChoice.h"
#include "Platform/X11/X11KeyboardLayout.h"

#include <QKeyEvent>

namespace pelmot::platform {

namespace {
class NoKeyboardLayout final : public KeyboardLayout {
public:
    std::optional<quint32> virtualKeyCode(quint32) override { return std::nullopt; }
    QString character(quint32) override { return {}; }
    int latinKey(quint32) override { return 0; }
};
} // namespace

KeyboardLayout& KeyboardLayout::system() { return x11::chosenBackend<KeyboardLayout, x11::X11KeyboardLayout, NoKeyboardLayout>(); }

int latinKey(const QKeyEvent& event)
{
    const int key = event.key();
    // Latin-1 keys and keys that type nothing (Return, arrows, F-keys) read alike in every layout.
    if (key < 0x100 || key >= Qt::Key_Escape)
        return key;
    // The scan code identifies the physical key, which the event's own key no longer does once a
    // layout has translated it. An answer of 0 keeps the event's key.
    const int latin = KeyboardLayout::system().latinKey(event.nativeScanCode());
    return latin ? latin : key;
}

bool matchesLatin(const QKeyEvent& event, QKeySequence::StandardKey standardKey)
{
    const int key = latinKey(event);
    if (key == event.key())
        return event.matches(standardKey);
    // `matches` reads the key from the event itself, so a copy carries the Latin one: Ctrl with
    // Cyrillic Es (0x421) on the C key is tested as Ctrl+C.
    const QKeyEvent latin(event.type(), key, event.modifiers());
    return latin.matches(standardKey);
}

} // namespace pelmot::platform
