/*
 * Prepares what an upload sends: the main file, chosen by `fileToSend`, and a small JPEG preview
 * from `thumbnailJPEG`. The first runs directly on the caller's thread and may write a copy, while
 * the second is a coroutine that loads its picture on a pool thread.
 */
#include "Quillmark/Cloud/UploadPreparation.h"

#include "CaptureKit/ImageExport.h"
#include "Quillmark/Shared/ScaledImage.h"
#include "RecordingKit/VideoFirstFrame.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QtConcurrent>

namespace pelmot::UploadPreparation {

namespace {

constexpr double copyQuality = 0.88;
constexpr double thumbnailQuality = 0.8;
constexpr int thumbnailSide = 640;
// Past a fade-in or a first black frame.
constexpr double videoThumbnailSeconds = 0.5;

} // namespace

std::expected<QString, CaptureError> fileToSend(const CaptureMedia& media, CloudQuality quality, const QString& folder)
{
    const QString own = media.url.toLocalFile();
    if (quality == CloudQuality::original || media.kind() != CaptureMedia::Kind::screenshot)
        return own;
    const QFileInfo info(own);
    if (info.suffix().toLower() != QLatin1String("png"))
        return own;
    QImageReader reader(own);
    const QImage image = reader.read();
    if (image.isNull())
        return own;
    // JPEG has no alpha channel. The pixels are scanned only when the format can hold transparency
    // at all.
    if (image.hasAlphaChannel() && hasTransparency(image))
        return own;
    // Only the last suffix is replaced, so "shot.1.png" becomes "shot.1.jpg".
    const QString copy = QDir(folder).filePath(info.completeBaseName() + QStringLiteral(".jpg"));
    if (auto written = ImageExport::write(image, copy, ImageFormat::jpg, copyQuality); !written)
        return std::unexpected(written.error());
    return copy;
}

bool hasTransparency(const QImage& image)
{
    // This format stores each pixel as one 32-bit QRgb, which the cast of the row below relies on.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    // If the conversion fails, the image counts as transparent, so the caller keeps the PNG.
    if (pixels.isNull())
        return true;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            // Even an alpha of 254 counts, and the first such pixel ends the scan.
            if (qAlpha(row[x]) != 255)
                return true;
        }
    }
    return false;
}

QCoro::Task<std::optional<QByteArray>> thumbnailJPEG(CaptureMedia media)
{
    const QString path = media.url.toLocalFile();
    const bool video = media.kind() == CaptureMedia::Kind::video;
    // Named before awaiting: g++ 12 destroys a temporary inside a co_await expression twice.
    auto loading = QtConcurrent::run([path, video] {
        const QSize bounds(thumbnailSide, thumbnailSide);
        // A small capture keeps its own size.
        return video ? videoFrame(path, bounds, videoThumbnailSeconds) : scaledImage(path, bounds, false);
    });
    const std::optional<QImage> image = co_await loading;
    if (!image)
        co_return std::nullopt;
    // A picture that cannot be encoded gives no thumbnail, just like one that could not be loaded.
    const auto jpeg = ImageExport::data(*image, ImageFormat::jpg, thumbnailQuality);
    if (!jpeg)
        co_return std::nullopt;
    co_return *jpeg;
}

} // namespace pelmot::UploadPreparation
