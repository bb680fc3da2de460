#include "Quillmark/Capture/ImageImport.h"

#include "Platform/RegularFile.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>

namespace pelmot::ImageImport {

namespace {

std::optional<QImage> read(QImageReader& reader)
{
    reader.setAllocationLimit(maximumMegabytes);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // A reader that cannot tell the size up front still decodes under the allocation limit.
    if (size.isValid() && qint64(size.width()) * qint64(size.height()) > maximumPixels)
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

std::optional<QImage> fromFile(const QString& path)
{
    // A FIFO or a device under an image's name would block the reader.
    const auto file = platform::openRegularFile(path, platform::LinkHandling::follow);
    if (!file)
        return std::nullopt;
    QImageReader reader(file->get());
    return read(reader);
}

std::optional<QImage> fromData(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return read(reader);
}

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
        if (auto image = fromData(data->data(format)))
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
