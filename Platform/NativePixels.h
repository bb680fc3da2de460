#pragma once

#include <QRect>
#include <QRectF>

// Qt's global coordinates are device-independent: Qt 6 keeps each screen's native top-left corner
// and divides its extent by the screen's device pixel ratio, while the display server works in
// native pixels. These two functions cross that line, using the screen that holds the rectangle's
// centre.
namespace pelmot::platform {

QRectF toLogical(const QRect& native);
QRect toNative(const QRectF& logical);

} // namespace pelmot::platform
