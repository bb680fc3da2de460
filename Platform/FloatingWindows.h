#pragma once

#include <QWidget>

// Small panels that float over the user's work: cards and pins. They stay above ordinary windows
// and never take the keyboard focus from the application in use, except a window made
// `focusable`, which takes it only when the user clicks it. `WindowHints` puts them on every
// desktop.
namespace pelmot::platform::FloatingWindows {

// The widget flags of such a panel.
Qt::WindowFlags flags(bool focusable);
// Prepares `widget` as a floating panel before it is first shown: frameless, translucent, shown
// without activating, on every desktop.
void configure(QWidget& widget, bool focusable);

} // namespace pelmot::platform::FloatingWindows
