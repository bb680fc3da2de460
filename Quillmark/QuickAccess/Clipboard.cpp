#include "Quillmark/QuickAccess/Clipboard.h"

#include "Platform/RegularFile.h"

#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

namespace pelmot {

namespace Clipboard {

namespace {
std::atomic<ClipboardMode> currentMode{ClipboardMode::fileAndImage};
}

ClipboardMode mode() { return currentMode.load(); }

void setMode(ClipboardMode mode) { currentMode.store(mode); }

QMimeData* mimeData(const CaptureMedia& media)
{
    auto* data = new QMimeData;
    const ClipboardMode current = mode();
    if (media.kind() == CaptureMedia::Kind::screenshot && current != ClipboardMode::fileOnly) {
        // A history record may name a FIFO or a device by now; opening either must not block.
        if (const auto file = platform::openRegularFile(media.url.toLocalFile(), platform::LinkHandling::follow)) {
            const QByteArray bytes = (*file)->readAll();
            const bool isPNG = pathExtension(media.url) == QLatin1String("png");
            data->setData(isPNG ? QStringLiteral("image/png") : QStringLiteral("image/jpeg"), bytes);
            // Other images also go as a decoded picture, which receivers that want a bitmap take.
            if (!isPNG) {
                const QImage image = QImage::fromData(bytes);
                if (!image.isNull())
                    data->setImageData(image);
            }
        }
    }
    if (media.kind() != CaptureMedia::Kind::screenshot || current != ClipboardMode::imageOnly)
        data->setUrls({media.url});
    return data;
}

void copy(const CaptureMedia& media) { QGuiApplication::clipboard()->setMimeData(mimeData(media)); }

} // namespace Clipboard

namespace Thumbnails {

QCoro::Task<std::optional<QImage>> image(QUrl url, QSizeF size)
{
    const QSize pixels = (size * 2).toSize();
    const QString path = url.toLocalFile();
    // Named before awaiting: g++ 12 destroys a temporary inside a co_await expression twice.
    auto decoding = QtConcurrent::run([path, pixels]() -> std::optional<QImage> {
        const auto file = platform::openRegularFile(path, platform::LinkHandling::follow);
        if (!file)
            return std::nullopt;
        QImageReader reader(file->get());
        reader.setAutoTransform(true);
        const QSize original = reader.size();
        if (original.isValid())
            reader.setScaledSize(original.scaled(pixels, Qt::KeepAspectRatio));
        const QImage image = reader.read();
        if (image.isNull())
            return std::nullopt;
        return image;
    });
    co_return co_await decoding;
}

} // namespace Thumbnails

} // namespace pelmot
