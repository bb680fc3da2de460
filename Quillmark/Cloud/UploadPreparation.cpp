#include "Quillmark/Cloud/UploadPreparation.h"

#include "CaptureKit/ImageExport.h"
#include "Quillmark/QuickAccess/Thumbnails.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace pelmot::UploadPreparation {

namespace {

constexpr double copyQuality = 0.88;
constexpr double thumbnailQuality = 0.8;
// Thumbnails are asked for in points at scale 2.
constexpr double thumbnailPoints = 320;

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
    if (image.hasAlphaChannel() && hasTransparency(image))
        return own;
    const QString copy = QDir(folder).filePath(info.completeBaseName() + QStringLiteral(".jpg"));
    if (auto written = ImageExport::write(image, copy, ImageFormat::jpg, copyQuality); !written)
        return std::unexpected(written.error());
    return copy;
}

bool hasTransparency(const QImage& image)
{
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    if (pixels.isNull())
        return true;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (qAlpha(row[x]) != 255)
                return true;
        }
    }
    return false;
}

QCoro::Task<std::optional<QByteArray>> thumbnailJPEG(CaptureMedia media)
{
    // Named before awaiting: g++ 12 destroys a temporary inside a co_await expression twice.
    auto loading = Thumbnails::image(media.url, QSizeF(thumbnailPoints, thumbnailPoints));
    const std::optional<QImage> image = co_await loading;
    if (!image)
        co_return std::nullopt;
    const auto jpeg = ImageExport::data(*image, ImageFormat::jpg, thumbnailQuality);
    if (!jpeg)
        co_return std::nullopt;
    co_return *jpeg;
}

} // namespace pelmot::UploadPreparation
