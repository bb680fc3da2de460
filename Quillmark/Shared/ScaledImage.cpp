#include "Quillmark/Shared/ScaledImage.h"

#include "CaptureKit/OutsidePictures.h"
#include "Platform/RegularFile.h"

#include <QFile>
#include <QImageReader>

namespace pelmot {

std::optional<QImage> scaledImage(const QString& path, QSize bounds, bool enlarge)
{
    const auto file = platform::openRegularFile(path, platform::LinkHandling::follow);
    if (!file)
        return std::nullopt;
    QImageReader reader(file->get());
    if (!OutsidePictures::accept(reader))
        return std::nullopt;
    const QSize original = reader.size();
    if (original.isValid() && (enlarge || original.width() > bounds.width() || original.height() > bounds.height()))
        reader.setScaledSize(original.scaled(bounds, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace pelmot
