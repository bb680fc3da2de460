#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>

struct xcb_connection_t;

namespace pelmot::test {

// Types on the test display through xdotool ("key alt+shift+4", "keydown Num_Lock"…); true when
// xdotool ran and succeeded.
bool xdotool(const QStringList& arguments);
// The xdotool arguments that move the pointer to `point` (root pixels).
QStringList pointerTo(QPoint point);

// Returns once the display has handled every request this program has sent it, so that input typed
// afterwards meets its windows as they now are.
void syncWithDisplay();

// Switches the test display's keyboard layout (setxkbmap arguments) and puts the previous layout
// back when it goes out of scope, so other tests on the shared display see the usual keyboard.
class ScopedKeyboardLayout {
public:
    explicit ScopedKeyboardLayout(const QStringList& setxkbmapArguments);
    ~ScopedKeyboardLayout();
    bool isApplied() const { return m_applied; }

private:
    QStringList m_previous;
    bool m_applied = false;
};

// Another X client holding a key combination on the root window, as another program's global
// shortcut would.
class OtherClientKeyGrab {
public:
    OtherClientKeyGrab(uint8_t xKeyCode, uint16_t xModifiers);
    ~OtherClientKeyGrab();
    bool isHeld() const { return m_held; }

private:
    xcb_connection_t* m_connection = nullptr;
    bool m_held = false;
};

} // namespace pelmot::test
