#pragma once

#include "Platform/Geometry.h"

#include <QSize>
#include <QString>

class QWidget;

namespace pelmot {

// A short message with a symbol near the bottom of the screen under the pointer. It takes no
// input and goes away by itself; toasts are neither queued nor merged.
namespace Toast {

// How long a toast stays at full opacity, and how long it then takes to fade.
inline constexpr int visibleMilliseconds = 1400;
inline constexpr int fadeMilliseconds = 250;

// Shows the message (already looked up) and returns at once. Returns the panel, which deletes
// itself when it has faded, for callers that want to follow it.
QWidget* show(const QString& message, const QString& symbol);

// Where a toast of `size` goes on a screen `frame` (y up): centred, its bottom 18% of the frame's
// height above the frame's bottom.
Rect placement(Size size, const Rect& frame);

} // namespace Toast

} // namespace pelmot
