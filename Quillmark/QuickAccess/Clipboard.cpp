#include "Quillmark/QuickAccess/Clipboard.h"

#include "Localization/L10n.h"
#include "Platform/RegularFile.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <atomic>
#include <memory>

namespace pelmot::Clipboard {

namespace {
std::atomic<ClipboardMode> currentMode{ClipboardMode::fileAndImage};

CaptureError unreadable(const CaptureMedia& media)
{
    return CaptureError(L("The file “%@” could not be read.", lastPathComponent(media.url)));
}
} // namespace

ClipboardMode mode() { return currentMode.load(); }

void setMode(ClipboardMode mode) { currentMode.store(mode); }

std::expected<QMimeData*, CaptureError> mimeData(const CaptureMedia& media)
{
    const QString path = media.url.toLocalFile();
    const ClipboardMode current = mode();
    const bool screenshot = media.kind() == CaptureMedia::Kind::screenshot;
    auto data = std::make_unique<QMimeData>();
    if (screenshot && current != ClipboardMode::fileOnly) {
        // A history record may name a FIFO or a device by now; opening either must not block.
        const auto file = platform::openRegularFile(path, platform::LinkHandling::follow);
        if (!file)
            return std::unexpected(unreadable(media));
        const QByteArray bytes = (*file)->readAll();
        const bool isPNG = pathExtension(media.url) == QLatin1String("png");
        data->setData(isPNG ? QStringLiteral("image/png") : QStringLiteral("image/jpeg"), bytes);
        // Other images also go as a decoded picture, which receivers that want a bitmap take.
        if (!isPNG) {
            const QImage image = QImage::fromData(bytes);
            if (!image.isNull())
                data->setImageData(image);
        }
    } else if (!QFileInfo(path).isReadable()) {
        return std::unexpected(unreadable(media));
    }
    if (!screenshot || current != ClipboardMode::imageOnly)
        data->setUrls({media.url});
    return data.release();
}

std::expected<void, CaptureError> copy(const CaptureMedia& media)
{
    auto data = mimeData(media);
    if (!data)
        return std::unexpected(data.error());
    QGuiApplication::clipboard()->setMimeData(*data);
    return {};
}

} // namespace pelmot::Clipboard
