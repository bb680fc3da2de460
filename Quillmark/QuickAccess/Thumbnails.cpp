/*
 * Decodes a small preview of a picture or of a video's first frame on a thread pool and hands it
 * back to the awaiting coroutine, or nothing when decoding fails.
 */
#include "Quillmark/QuickAccess/Thumbnails.h"

#include "CaptureHistory/CaptureMedia.h"
#include "Platform/RegularFile.h"
#include "RecordingKit/VideoFirstFrame.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

namespace pelmot::Thumbnails {

QCoro::Task<std::optional<QImage>> image(QUrl url, QSizeF size)
{
    // Two pixels per point: a 120 by 80 preview is decoded to fit 240 by 160.
    const QSize pixels = (size * 2).toSize();
    const QString path = url.toLocalFile();
    // Named before awaiting: g++ 12 destroys a temporary inside a co_await expression twice.
    const bool video = CaptureMedia::videoExtensions().contains(pathExtension(url));
    // Captures copies, so the worker thread never refers to the coroutine's own variables.
    auto decoding = QtConcurrent::run([path, pixels, video]() -> std::optional<QImage> {
        if (video)
            return videoFirstFrame(path, pixels);
        const auto file = platform::openRegularFile(path, platform::LinkHandling::follow);
        if (!file)
            return std::nullopt;
        QImageReader reader(file->get());
        reader.setAutoTransform(true);
        const QSize original = reader.size();
        // A reader that cannot tell the size beforehand decodes the picture at full size.
        if (original.isValid())
            reader.setScaledSize(original.scaled(pixels, Qt::KeepAspectRatio));
        const QImage image = reader.read();
        if (image.isNull())
            return std::nullopt;
        return image;
    });
    co_return co_await decoding;
}

} // namespace pelmot::Thumbnails
