#pragma once

class QWidget;

// What our windows ask of the window manager beyond what Qt's window flags can say.
namespace pelmot::platform::WindowHints {

// Puts a top-level window on every virtual desktop, so it stays in view when the user switches
// desktops. Call before the window is first shown. Nothing happens where the desktop has no
// window manager to ask (no X server, offscreen).
void showOnAllDesktops(QWidget& window);

} // namespace pelmot::platform::WindowHints
