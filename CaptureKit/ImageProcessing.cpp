#include "CaptureKit/ImageProcessing.h"

#include "CaptureKit/DropShadow.h"

#include <QColorSpace>
#include <QPainter>
#include <QRegion>

#include <cmath>
#include <cstdint>
#include <limits>

namespace pelmot::ImageProcessing {

namespace {

constexpr QImage::Format contextFormat = QImage::Format_ARGB32_Premultiplied;

QColorSpace contextSpace(const QImage& image)
{
    return image.colorSpace().isValid() ? image.colorSpace() : QColorSpace(QColorSpace::SRgb);
}

// A transparent canvas; nothing when the size is not positive or the pixels cannot be allocated.
std::optional<QImage> makeContext(qint64 width, qint64 height, const QColorSpace& space)
{
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max()
        || height > std::numeric_limits<int>::max())
        return std::nullopt;
    QImage context(int(width), int(height), contextFormat);
    if (context.isNull())
        return std::nullopt;
    context.fill(Qt::transparent);
    context.setColorSpace(space);
    return context;
}

// Pixels of `image` in the colour space of the canvas they are drawn onto.
QImage inSpace(const QImage& image, const QColorSpace& space)
{
    if (!image.colorSpace().isValid() || image.colorSpace() == space)
        return image;
    return image.convertedToColorSpace(space);
}

qint64 roundedHalfAway(double value) { return static_cast<qint64>(std::round(value)); }

} // namespace

std::optional<QImage> downscaled(const QImage& image, double factor)
{
    if (!(factor > 1))
        return image;
    const qint64 width = std::max<qint64>(1, roundedHalfAway(image.width() / factor));
    const qint64 height = std::max<qint64>(1, roundedHalfAway(image.height() / factor));
    auto context = makeContext(width, height, contextSpace(image));
    if (!context || image.isNull())
        return std::nullopt;
    // Qt's smooth scaling averages every source pixel when shrinking; a painter's bilinear filter
    // would skip pixels at factors of 2 and more and leave text jagged.
    const QImage scaled = image.convertToFormat(contextFormat).scaled(context->size(), Qt::IgnoreAspectRatio,
                                                                      Qt::SmoothTransformation);
    QPainter painter(&*context);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, scaled);
    painter.end();
    return context;
}

std::optional<QImage> convertedToSRGB(const QImage& image)
{
    const QColorSpace sRGB(QColorSpace::SRgb);
    auto context = makeContext(image.width(), image.height(), sRGB);
    if (!context)
        return std::nullopt;
    QPainter painter(&*context);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, inSpace(image, sRGB));
    painter.end();
    return context;
}

std::optional<QImage> withBorder(const QImage& image, const QColor& color)
{
    auto context = makeContext(image.width(), image.height(), contextSpace(image));
    if (!context)
        return std::nullopt;
    const QRect outer = context->rect();
    QPainter painter(&*context);
    painter.drawImage(0, 0, image);
    // A ring that is exactly one pixel wide, each pixel covered once, as a stroke centred half a
    // pixel inside the edge covers it; the clip keeps corners from being painted twice.
    painter.setClipRegion(QRegion(outer).subtracted(QRegion(outer.adjusted(1, 1, -1, -1))));
    painter.fillRect(outer, color);
    painter.end();
    return context;
}

std::optional<QImage> onWallpaper(const QImage& image, const QImage& wallpaper, int padding)
{
    const qint64 width = qint64(image.width()) + 2 * qint64(padding);
    const qint64 height = qint64(image.height()) + 2 * qint64(padding);
    const QColorSpace space = contextSpace(image);
    auto context = makeContext(width, height, space);
    if (!context)
        return std::nullopt;

    QPainter painter(&*context);
    if (!wallpaper.isNull()) {
        const double scale = std::max(double(width) / wallpaper.width(), double(height) / wallpaper.height());
        const QRectF target((width - wallpaper.width() * scale) / 2, (height - wallpaper.height() * scale) / 2,
                            wallpaper.width() * scale, wallpaper.height() * scale);
        // Shrink with Qt's averaging scaler first; the painter then only places the result.
        const QImage scaled = inSpace(wallpaper, space).scaled(int(std::ceil(target.width())),
                                                               int(std::ceil(target.height())),
                                                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, scaled);
    }
    painter.drawImage(padding, padding, inSpace(image, space));
    painter.end();
    return context;
}

std::optional<QImage> withShadow(const QImage& image, double scale)
{
    auto canvas = DropShadow::of(image, scale);
    if (!canvas)
        return std::nullopt;
    const QColorSpace space = contextSpace(image);
    canvas->setColorSpace(space);
    const QMargins margins = DropShadow::margins(scale);
    QPainter painter(&*canvas);
    painter.drawImage(margins.left(), margins.top(), inSpace(image, space));
    painter.end();
    return canvas;
}

} // namespace pelmot::ImageProcessing
