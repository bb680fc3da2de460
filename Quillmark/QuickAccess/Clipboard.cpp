#include "Quillmark/QuickAccess/Clipboard.h"

#include "CaptureKit/OutsidePictures.h"
#include "Localization/L10n.h"
#include "Platform/RegularFile.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>

#include <atomic>
#include <memory>
#include <optional>

namespace pelmot::Clipboard {

namespace {
std::atomic<ClipboardMode> currentMode{ClipboardMode::fileAndImage};

CaptureError unreadable(const CaptureMedia& media)
{
    return CaptureError(L("The file “%@” could not be read.", lastPathComponent(media.url)));
}

struct Picture {
    QString mimeType;
    QByteArray bytes;
    // Null for PNG.
    QImage decoded;
};

// The file's bytes under the type of the picture they hold; nothing when the check of pictures
// from outside refuses them, since a card may stand for any file another program named.
std::optional<Picture> pictureIn(const QString& path)
{
    // A history record may name a FIFO or a device by now; opening either must not block.
    const auto file = platform::openRegularFile(path, platform::LinkHandling::follow);
    if (!file)
        return std::nullopt;
    QImageReader reader(file->get());
    const auto format = OutsidePictures::accept(reader);
    // The bytes are read whole, so they are bounded like the decoded picture.
    if (!format || (*file)->size() > OutsidePictures::decodedSizeLimit())
        return std::nullopt;
    Picture picture{QString(format->mimeType), {}, {}};
    // Other types also go as a decoded picture, which receivers that want a bitmap take.
    if (format->mimeType != QLatin1StringView("image/png")) {
        picture.decoded = reader.read();
        if (picture.decoded.isNull())
            return std::nullopt;
    }
    if (!(*file)->seek(0))
        return std::nullopt;
    picture.bytes = (*file)->readAll();
    return picture;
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
        const auto held = pictureIn(path);
        if (!held)
            return std::unexpected(unreadable(media));
        data->setData(held->mimeType, held->bytes);
        if (!held->decoded.isNull())
            data->setImageData(held->decoded);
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
        return std::unexpected(data.error().titled(L("Copy failed")));
    QGuiApplication::clipboard()->setMimeData(*data);
    return {};
}

} // namespace pelmot::Clipboard
