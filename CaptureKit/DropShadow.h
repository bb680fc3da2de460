#pragma once

#include <QImage>
#include <QMargins>

#include <optional>

// The soft shadow that the common desktops draw under a window: cast a little downward, blurred,
// darkest under the window and fading out to nothing. X11 windows carry no shadow in their
// pictures, so window captures and pins draw it themselves. Safe to call from any thread.
namespace pelmot::DropShadow {

// How far the shadow reaches beyond the window on each side, in pixels of a picture with `scale`
// pixels per point: less above than below, as the light falls from above.
QMargins margins(double scale);

// The shadow that `shape` casts, from the alpha of its pixels, on a transparent canvas grown by
// `margins(scale)`: premultiplied black whose alpha fades out towards the canvas edges. Nothing
// when the canvas cannot be allocated.
std::optional<QImage> of(const QImage& shape, double scale);

} // namespace pelmot::DropShadow
