#include "CaptureKit/OutsidePictures.h"

#include "CaptureKit/ScrollStitcher.h"
#include "Localization/L10n.h"
#include "Platform/RegularFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>

namespace pelmot::OutsidePictures {

namespace {

constexpr qint64 mebibyte = 1024 * 1024;
// The largest picture Pelmot makes itself, which a picture from outside may match: the longest
// scrolling capture across a 4K screen's 3840 device pixels, at four bytes a pixel.
constexpr int limitMebibytes = int((qint64(ScrollStitcher::longestCapture) * 3840 * 4 + mebibyte - 1) / mebibyte);

// The decoder's limit is one setting of the process. It is raised before main, ahead of every
// thread that decodes, so that each reader, ours or one inside Qt, bounds a picture alike.
[[maybe_unused]] const bool decoderLimitRaised = [] {
    QImageReader::setAllocationLimit(limitMebibytes);
    return true;
}();

// Other content is refused before the decoder looks further: a vector drawing is parsed whole,
// inflated first when compressed, merely to tell its size, and neither it nor an icon or a
// text-based bitmap could be written back by the editor.
constexpr Format accepted[] = {
    {QLatin1StringView("png"), QLatin1StringView("image/png"), QLatin1StringView("*.png")},
    {QLatin1StringView("jpeg"), QLatin1StringView("image/jpeg"), QLatin1StringView("*.jpg *.jpeg")},
    {QLatin1StringView("gif"), QLatin1StringView("image/gif"), QLatin1StringView("*.gif")},
    {QLatin1StringView("bmp"), QLatin1StringView("image/bmp"), QLatin1StringView("*.bmp")},
    {QLatin1StringView("webp"), QLatin1StringView("image/webp"), QLatin1StringView("*.webp")},
    {QLatin1StringView("tiff"), QLatin1StringView("image/tiff"), QLatin1StringView("*.tif *.tiff")},
};

// The picture's size and pixel depth as the decoder counts it against its limit.
struct PictureShape {
    QSize size;
    qint64 bitsPerPixel = 32;
};

// The GIF decoder walks every frame of the file to tell its size, so the logical screen, which its
// first picture fills, is read from the header here; it decodes to 32-bit pixels.
std::optional<PictureShape> gifShape(QIODevice& device)
{
    const qint64 at = device.pos();
    if (!device.seek(0))
        return std::nullopt;
    const QByteArray head = device.read(10);
    if (!device.seek(at) || head.size() < 10)
        return std::nullopt;
    const auto* u = reinterpret_cast<const unsigned char*>(head.constData());
    return PictureShape{QSize(u[6] | u[7] << 8, u[8] | u[9] << 8), 32};
}

// Other decoders read the size from the header. The decoder counts at least four bytes a pixel,
// what a picture takes once converted for the screen; a deeper format, 16 bits a channel, more.
std::optional<PictureShape> headerShape(QImageReader& reader)
{
    if (reader.format() == "gif")
        return gifShape(*reader.device());
    const QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    const QImage::Format format = reader.imageFormat();
    const qint64 bitsPerPixel = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    return PictureShape{size, std::max<qint64>(bitsPerPixel, 32)};
}

// A header that tells no size leaves the bound to the decoder, which applies the same limit as it
// allocates.
bool exceedsLimit(QImageReader& reader)
{
    const std::optional<PictureShape> shape = headerShape(reader);
    if (!shape)
        return false;
    const qint64 bytes = qint64(shape->size.width()) * shape->size.height() * shape->bitsPerPixel / 8;
    return bytes > decodedSizeLimit();
}

std::optional<QImage> decoded(QImageReader& reader)
{
    if (!accept(reader))
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

QString openFilter()
{
    QStringList patterns;
    for (const Format& format : accepted)
        patterns.append(format.patterns);
    return L("Images (%@)", patterns.join(QLatin1Char(' ')));
}

qint64 decodedSizeLimit() { return limitMebibytes * mebibyte; }

std::optional<Format> accept(QImageReader& reader)
{
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QByteArray decoder = reader.format();
    const auto* format = std::find_if(std::begin(accepted), std::end(accepted), [&](const Format& candidate) {
        return candidate.decoder == QLatin1StringView(decoder);
    });
    if (format == std::end(accepted) || exceedsLimit(reader))
        return std::nullopt;
    return *format;
}

std::optional<Format> fileFormat(const QString& path)
{
    // A FIFO or a device under a picture's name would block the reader.
    const auto file = platform::openRegularFile(path, platform::LinkHandling::follow);
    if (!file)
        return std::nullopt;
    QImageReader reader(file->get());
    return accept(reader);
}

std::optional<QImage> fromFile(const QString& path)
{
    const auto file = platform::openRegularFile(path, platform::LinkHandling::follow);
    if (!file)
        return std::nullopt;
    QImageReader reader(file->get());
    return decoded(reader);
}

std::optional<QImage> fromData(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return decoded(reader);
}

} // namespace pelmot::OutsidePictures
