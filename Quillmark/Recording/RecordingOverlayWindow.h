#pragma once

#include "Platform/Geometry.h"

#include <QRegion>

class QWidget;

// The windows a recording puts over the desktop: dimming, click rings, the keystroke panel, the
// controls and the camera bubble. They never take the focus, stay above ordinary windows, are
// placed where we say (no window manager decorates or moves them) and show on every desktop.
//
// The recorder grabs the whole screen, so a see-through part of such a window must really be no
// part of it: without a compositing manager a translucent pixel is grabbed as black. Each window
// therefore carries a shape that covers only what it paints, and is taken off the screen while it
// paints nothing at all.
namespace pelmot::RecordingOverlayWindow {

// A window that lets every click through to what lies below.
void configureClickThrough(QWidget& window);
// A panel that takes clicks but never the focus.
void configurePanel(QWidget& window);
// Lets the user drag the panel anywhere by a press on its background (not on its buttons).
void makeDraggable(QWidget& window);
// Puts the top-level `window` at `frame` (global points, y up). Place a window before showing it:
// the first placing makes its native window.
void place(QWidget& window, const Rect& frame);
// Shows exactly `visible` (window coordinates) of the window, or takes the window off the screen
// when it is empty. The window's native handle exists in both cases, so its number stays valid.
void setShape(QWidget& window, const QRegion& visible);

} // namespace pelmot::RecordingOverlayWindow
