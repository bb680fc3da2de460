#include "Quillmark/Shared/ScaledImage.h"

#include "CaptureKit/OutsidePictures.h"
#include "Platform/RegularFile.h"
#include "Quillmark/Shared/AreaScaling.h"

#include <QFile>
#include <QImageReader>

namespace pelmot {

namespace {
// Deeper than eight bits a channel: a decoder scales such a picture only once it is whole, at its
// own depth, in a second copy as large.
bool isDeep(QImage::Format format)
{
    return format != QImage::Format_Invalid && QImage::toPixelFormat(format).bitsPerPixel() > 32;
}
} // namespace

std::optional<QImage> scaledImage(const QString& path, QSize bounds, bool enlarge, Qt::AspectRatioMode mode)
{
    const auto file = platform::openRegularFile(path, platform::LinkHandling::follow);
    if (!file)
        return std::nullopt;
    QImageReader reader(file->get());
    if (!OutsidePictures::accept(reader))
        return std::nullopt;
    // The reader scales before it turns the picture upright, in the file's own orientation.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize stored = turned ? bounds.transposed() : bounds;
    const QSize original = reader.size();
    const QSize scaled = original.scaled(stored, mode).expandedTo(QSize(1, 1));
    const bool shrinks =
        original.isValid() && (scaled.width() < original.width() || scaled.height() < original.height());
    QImage image;
    if (shrinks && isDeep(reader.imageFormat())) {
        // Taken down to eight bits in place first, it is scaled at half the memory.
        const QImage upright = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        image = areaScaled(upright, upright.size().scaled(bounds, mode).expandedTo(QSize(1, 1)));
    } else {
        if (original.isValid() && (enlarge || shrinks))
            reader.setScaledSize(scaled);
        image = reader.read();
    }
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace pelmot
