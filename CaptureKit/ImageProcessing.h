#pragma once

#include <QColor>
#include <QImage>

#include <optional>

namespace pelmot {

// The image steps that follow a capture. Each draws a new image with premultiplied 8-bit RGBA in
// the input's colour space (sRGB when it has none) and never changes the input; nothing comes
// back when the new image cannot be allocated. Safe to call from any thread.
namespace ImageProcessing {

// The image divided by `factor`, each side rounded half away from zero and at least 1 pixel;
// the input itself (sharing its pixels) when the factor is not above 1.
std::optional<QImage> downscaled(const QImage& image, double factor);

std::optional<QImage> convertedToSRGB(const QImage& image);

// The outermost ring of pixels painted over with `color`; the size stays.
std::optional<QImage> withBorder(const QImage& image, const QColor& color);

// The window image on a canvas `padding` pixels larger on every side, filled with the wallpaper
// scaled to cover it and centred. Nothing when the canvas would not be positive.
std::optional<QImage> onWallpaper(const QImage& image, const QImage& wallpaper, int padding);

// The window image over the shadow it casts, on a transparent canvas grown by
// `DropShadow::margins(scale)`, `scale` being the image's pixels per point.
std::optional<QImage> withShadow(const QImage& image, double scale);

} // namespace ImageProcessing

} // namespace pelmot
