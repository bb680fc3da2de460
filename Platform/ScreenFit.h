#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// Our windows stand wholly inside the part of their screen left to windows (the screen less its
// panels and docks), title bar and borders included, whatever the screen's size and scale. A
// window whose content would be larger gets the room there is, and its content scrolls; a window
// never asks for a minimum the screen cannot give.
namespace pelmot::platform::ScreenFit {

// The part left to windows of the screen `window` stands on, or opens on, in points.
QRect availableArea(const QWidget& window);
// The window manager's frame around the top-level `window`: as the window manager reported it
// once the window is shown, and before that a title bar and borders' worth.
QMargins frameMargins(const QWidget& window);
// The largest content `window` can have with its frame inside the available area.
QSize contentRoom(const QWidget& window);
// `wanted`, limited to the content room.
QSize bounded(const QWidget& window, QSize wanted);

// Moves `window` as little as needed for its frame to lie inside the available area.
void keepInside(QWidget& window);
// Centres the frame of `window` on `over` (the available area when empty), inside that area.
void centre(QWidget& window, const QRect& over = QRect());
// From now on `window` is kept inside whenever it is shown or its size changes.
void watch(QWidget& window);

} // namespace pelmot::platform::ScreenFit
