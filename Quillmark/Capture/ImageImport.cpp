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
    return std::nullopt;
}

std::optional<QImage> fromClipboard()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard->mimeData();
    if (auto image = fromMimeData(data))
        return image;
    // A picture this process put there is held decoded and needs no check. Qt offers the same
    // decoded form for another program's clipboard too, made by decoding whatever it finds there
    // with no limit, so it is taken only from ourselves.
    if (!data || !clipboard->ownsClipboard() || !data->hasImage())
        return std::nullopt;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace pelmot::ImageImport
