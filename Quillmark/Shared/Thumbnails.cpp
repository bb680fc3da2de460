#include "Quillmark/Shared/Thumbnails.h"

#include "CaptureHistory/CaptureMedia.h"
#include "Quillmark/Shared/ScaledImage.h"
#include "RecordingKit/VideoFirstFrame.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace pelmot::Thumbnails {

QCoro::Task<std::optional<QImage>> image(QUrl url, QSizeF size)
{
    const QSize pixels = (size * 2).toSize();
    const QString path = url.toLocalFile();
    // Named before awaiting: g++ 12 destroys a temporary inside a co_await expression twice.
    const bool video = CaptureMedia::videoExtensions().contains(pathExtension(url));
    auto decoding = QtConcurrent::run([path, pixels, video]() -> std::optional<QImage> {
        if (video)
            return videoFirstFrame(path, pixels);
        return scaledImage(path, pixels, true);
    });
    co_return co_await decoding;
}

} // namespace pelmot::Thumbnails
