#include "Quillmark/QuickAccess/Clipboard.h"

#include "CaptureKit/OutsidePictures.h"
#include "Platform/RegularFile.h"

#include <QClipboard>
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

struct Picture {
    QString mimeType;
    QByteArray bytes;
    // Null for PNG, and for bytes that are no picture the check accepts.
    QImage decoded;
};

// The type that bytes no decoder was allowed to judge go under: what the file's name says.
QString typeByName(const QString& path)
{
    return QFileInfo(path).suffix().toLower() == QLatin1StringView("png") ? QStringLiteral("image/png")
                                                                           : QStringLiteral("image/jpeg");
}

// The file's bytes under the type of the picture they hold, or under the type its name gives when
// the check of pictures from outside refuses them: a card may stand for any file another program
// named, and what the check refuses is never decoded. Nothing when the file cannot be read.
std::optional<Picture> pictureIn(const QString& path)
{
    // A history record may name a FIFO or a device by now; opening either must not block.
    const auto file = platform::openRegularFile(path, platform::LinkHandling::follow);
    // The bytes are read whole, so they are bounded like a decoded picture.
    if (!file || (*file)->size() > OutsidePictures::decodedSizeLimit())
        return std::nullopt;
    QImageReader reader(file->get());
    const auto format = OutsidePictures::accept(reader);
    Picture picture{format ? QString(format->mimeType) : typeByName(path), {}, {}};
    // Other types also go as a decoded picture, which receivers that want a bitmap take.
    if (format && format->mimeType != QLatin1StringView("image/png"))
        picture.decoded = reader.read();
    if (!(*file)->seek(0))
        return std::nullopt;
    picture.bytes = (*file)->readAll();
    if ((*file)->error() != QFileDevice::NoError)
        return std::nullopt;
    return picture;
}
} // namespace

ClipboardMode mode() { return currentMode.load(); }

void setMode(ClipboardMode mode) { currentMode.store(mode); }

std::unique_ptr<QMimeData> mimeData(const CaptureMedia& media)
{
    const ClipboardMode current = mode();
    const bool screenshot = media.kind() == CaptureMedia::Kind::screenshot;
    auto data = std::make_unique<QMimeData>();
    if (screenshot && current != ClipboardMode::fileOnly) {
        if (const auto held = pictureIn(media.url.toLocalFile())) {
            data->setData(held->mimeType, held->bytes);
            if (!held->decoded.isNull())
                data->setImageData(held->decoded);
        }
    }
    if (!screenshot || current != ClipboardMode::imageOnly)
        data->setUrls({media.url});
    return data;
}

void copy(const CaptureMedia& media) { QGuiApplication::clipboard()->setMimeData(mimeData(media).release()); }

} // namespace pelmot::Clipboard
