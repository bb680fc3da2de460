#pragma once

#include <QRect>
#include <QRectF>

// Where a painter's units fall inside a device's pixels (a fractional pixel ratio, or a widget at a
// fraction of a pixel in its window), what a drawing covers is decided by whole pixels. An edge
// within rounding error of a pixel boundary stays on it, so that areas worked out in parts shifted
// by whole pixels come out equal.
namespace pelmot::platform {

// The whole pixels that `r` touches.
QRect wholePixelsAround(const QRectF& r);
// The whole pixels that lie wholly inside `r`.
QRect wholePixelsWithin(const QRectF& r);

} // namespace pelmot::platform
