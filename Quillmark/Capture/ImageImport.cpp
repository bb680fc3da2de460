#include "Quillmark/Capture/ImageImport.h"

#include "CaptureKit/OutsidePictures.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace pelmot::ImageImport {

std::optional<QImage> fromMimeData(const QMimeData* data)
{
    if (!data)
        return std::nullopt;
    QStringList formats = data->formats();
    std::stable_partition(formats.begin(), formats.end(),
                          [](const QString& format) { return format == QLatin1String("image/png"); });
    for (const QString& format : formats) {
        if (!format.startsWith(QLatin1String("image/")))
            continue;
        if (auto image = OutsidePictures::fromData(data->data(format)))
            return image;
    }
    // An image this process put there is held decoded and needs no limit.
    if (formats.contains(QLatin1String("application/x-qt-image"))) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull())
            return image;
    }
    return std::nullopt;
}

std::optional<QImage> fromClipboard()
{
    return fromMimeData(QGuiApplication::clipboard()->mimeData());
}

} // namespace pelmot::ImageImport
