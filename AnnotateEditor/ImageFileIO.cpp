#include "AnnotateEditor/ImageFileIO.h"

#include "CaptureKit/OutsidePictures.h"
#include "Localization/L10n.h"
#include "Platform/RegularFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>

#include <cmath>
#include <cstdint>

#include <sys/stat.h>

namespace pelmot {

bool ImageFileType::isLossy() const
{
    return mimeName == QLatin1String("image/jpeg") || mimeName == QLatin1String("image/heic") ||
           mimeName == QLatin1String("image/heif");
}

namespace ImageFileIO {

namespace {

constexpr double metresPerInch = 0.0254;

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

ImageFileError openError(const QString& path) { return {L("Can’t open %@.", fileName(path))}; }

bool isImageMime(const QMimeType& mime)
{
    if (mime.name().startsWith(QLatin1String("image/")))
        return true;
    const QStringList ancestors = mime.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [](const QString& name) { return name.startsWith(QLatin1String("image/")); });
}

// The extension's registered type, or nothing when the extension names none.
std::optional<QMimeType> mimeForExtension(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension.isEmpty())
        return std::nullopt;
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("x.") + extension);
    if (types.isEmpty())
        return std::nullopt;
    return types.front();
}

bool encoderWrites(const QMimeType& mime)
{
    const QList<QByteArray> writable = QImageWriter::supportedMimeTypes();
    if (writable.contains(mime.name().toLatin1()))
        return true;
    const QStringList aliases = mime.aliases();
    return std::any_of(aliases.begin(), aliases.end(),
                       [&](const QString& alias) { return writable.contains(alias.toLatin1()); });
}

// Empty when no encoder writes the type.
QByteArray writerFormat(const ImageFileType& type)
{
    const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(type.mimeName.toLatin1());
    return formats.isEmpty() ? QByteArray() : formats.front();
}

// ---- resolution from the file's own headers, which Qt does not report as "absent"

std::uint32_t bigEndian32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) << 24 | std::uint32_t(u[1]) << 16 | std::uint32_t(u[2]) << 8 | u[3];
}

std::uint16_t bigEndian16(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint16_t(u[0] << 8 | u[1]);
}

struct PngFacts {
    std::optional<double> dpi;
    int frames = 1;
};

PngFacts pngFacts(const QByteArray& bytes)
{
    PngFacts facts;
    qsizetype at = 8;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t length = bigEndian32(bytes.constData() + at);
        const QByteArray name = bytes.mid(at + 4, 4);
        const qsizetype body = at + 8;
        if (length > std::uint32_t(bytes.size()) || body + qsizetype(length) > bytes.size())
            break;
        if (name == "pHYs" && length >= 9) {
            const std::uint32_t perUnitX = bigEndian32(bytes.constData() + body);
            const unsigned char unit = static_cast<unsigned char>(bytes[body + 8]);
            if (unit == 1 && perUnitX > 0)
                facts.dpi = perUnitX * metresPerInch;
        } else if (name == "acTL" && length >= 8) {
            facts.frames = int(std::min<std::uint32_t>(bigEndian32(bytes.constData() + body), 1 << 20));
        } else if (name == "IDAT" || name == "IEND") {
            break;
        }
        at = body + qsizetype(length) + 4;
    }
    return facts;
}

// XResolution and ResolutionUnit of the first image directory in an Exif block. Every offset
// comes from the file, so each is checked in 64 bits before it is read.
std::optional<double> exifDpi(const char* tiff, qsizetype size)
{
    if (size < 8)
        return std::nullopt;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return std::nullopt;
    const auto fits = [size](std::uint64_t at, std::uint64_t length) {
        return at <= std::uint64_t(size) && length <= std::uint64_t(size) - at;
    };
    // Only called where fits() said yes.
    const auto u16 = [&](std::uint64_t at) -> std::uint32_t {
        const auto* u = reinterpret_cast<const unsigned char*>(tiff + at);
        return little ? std::uint32_t(u[0] | u[1] << 8) : std::uint32_t(u[0] << 8 | u[1]);
    };
    const auto u32 = [&](std::uint64_t at) -> std::uint32_t {
        return little ? (u16(at) | u16(at + 2) << 16) : (u16(at) << 16 | u16(at + 2));
    };
    const std::uint64_t ifd = u32(4);
    if (!fits(ifd, 2))
        return std::nullopt;
    const std::uint32_t count = u16(ifd);
    std::optional<double> resolution;
    int unit = 2;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t entry = ifd + 2 + std::uint64_t(i) * 12;
        if (!fits(entry, 12))
            break;
        const std::uint32_t tag = u16(entry);
        if (tag == 0x011A) {
            const std::uint64_t offset = u32(entry + 8);
            if (fits(offset, 8) && u32(offset + 4) != 0)
                resolution = double(u32(offset)) / double(u32(offset + 4));
        } else if (tag == 0x0128) {
            unit = int(u16(entry + 8));
        }
    }
    if (!resolution)
        return std::nullopt;
    if (unit == 3)
        return *resolution * 2.54;
    if (unit == 2)
        return resolution;
    return std::nullopt;
}

std::optional<double> jpegDpi(const QByteArray& bytes)
{
    std::optional<double> exif;
    qsizetype at = 2;
    while (at + 4 <= bytes.size() && static_cast<unsigned char>(bytes[at]) == 0xFF) {
        const unsigned char marker = static_cast<unsigned char>(bytes[at + 1]);
        // Start of scan or end of image: no more headers.
        if (marker == 0xDA || marker == 0xD9)
            break;
        const qsizetype length = bigEndian16(bytes.constData() + at + 2);
        const qsizetype body = at + 4;
        if (length < 2 || at + 2 + length > bytes.size())
            break;
        const qsizetype bodySize = length - 2;
        if (marker == 0xE0 && bodySize >= 12 && bytes.mid(body, 5) == QByteArray("JFIF\0", 5)) {
            const unsigned char units = static_cast<unsigned char>(bytes[body + 7]);
            const std::uint16_t density = bigEndian16(bytes.constData() + body + 8);
            if (density > 0 && units == 1)
                return double(density);
            if (density > 0 && units == 2)
                return density * 2.54;
        } else if (marker == 0xE1 && bodySize >= 14 && bytes.mid(body, 6) == QByteArray("Exif\0\0", 6)) {
            exif = exifDpi(bytes.constData() + body + 6, bodySize - 6);
        }
        at += 2 + length;
    }
    return exif;
}

// How much of a file's start is searched for the stated resolution and frame count; headers
// larger than this are left unread.
constexpr qint64 headerBytes = 16 * 1024 * 1024;

} // namespace

std::optional<double> statedDotsPerInch(const QByteArray& bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return pngFacts(bytes).dpi;
    if (bytes.startsWith("\xFF\xD8"))
        return jpegDpi(bytes);
    return std::nullopt;
}

ImageFileType type(const QString& path)
{
    const std::optional<QMimeType> mime = mimeForExtension(path);
    if (mime && isImageMime(*mime) && encoderWrites(*mime))
        return {mime->name()};
    return ImageFileType::png();
}

std::expected<Loaded, ImageFileError> load(const QString& path)
{
    // A FIFO or a device under an image's name would block the editor's thread.
    const auto file = platform::openRegularFile(path, platform::LinkHandling::follow);
    if (!file)
        return std::unexpected(openError(path));

    // The decoder reads the file itself, so a huge file costs no more memory than its picture,
    // and a picture the decoder's allocation limit refuses is refused before any of it is read.
    QImageReader reader(file->get());
    if (!OutsidePictures::accept(reader))
        return std::unexpected(openError(path));
    Loaded loaded;
    loaded.image = reader.read();
    if (loaded.image.isNull())
        return std::unexpected(openError(path));
    // Counted once the first picture has shown the file to be one: a GIF's count walks the whole
    // file.
    loaded.frameCount = std::max(reader.imageCount(), 1);

    // The resolution and the frame count are stated ahead of the picture data.
    if (!(*file)->seek(0))
        return std::unexpected(openError(path));
    const QByteArray head = (*file)->read(headerBytes);
    std::optional<double> dpi;
    if (head.startsWith("\x89PNG\r\n\x1a\n")) {
        const PngFacts facts = pngFacts(head);
        dpi = facts.dpi;
        loaded.frameCount = std::max(loaded.frameCount, facts.frames);
    } else if (head.startsWith("\xFF\xD8")) {
        dpi = jpegDpi(head);
    } else if (loaded.image.dotsPerMeterX() != QImage(1, 1, QImage::Format_RGB32).dotsPerMeterX()) {
        // Other formats only tell through the decoded image, which otherwise carries Qt's default.
        dpi = loaded.image.dotsPerMeterX() * metresPerInch;
    }
    if (dpi && *dpi > 72.5)
        loaded.pointScale = std::round(*dpi / 72);
    return loaded;
}

std::optional<QByteArray> encoded(QImage image, const ImageFileType& type, double pointScale)
{
    const QByteArray format = writerFormat(type);
    if (image.isNull() || format.isEmpty())
        return std::nullopt;
    const int dotsPerMetre = int(std::round(pointScale * 72 / metresPerInch));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (type.isLossy())
        writer.setQuality(90);
    if (!writer.canWrite() || !writer.write(image))
        return std::nullopt;
    return bytes;
}

std::expected<void, WriteFailure> write(QImage image, const QString& path, const ImageFileType& type, double pointScale,
                                        mode_t newFileMode)
{
    const std::optional<QByteArray> bytes = encoded(std::move(image), type, pointScale);
    if (!bytes)
        return std::unexpected(WriteFailure{});
    struct stat info {};
    const mode_t mode = ::stat(QFile::encodeName(path).constData(), &info) == 0 ? mode_t(info.st_mode & 0777) : newFileMode;
    if (auto written = platform::writeFileAtomically(path, *bytes, mode); !written)
        return std::unexpected(WriteFailure{written.error()});
    return {};
}

std::expected<ImageFileType, ImageFileError> typeForSavingOver(const QString& path, const Loaded& opened)
{
    if (opened.frameCount > 1) {
        return std::unexpected(ImageFileError{
            L("“%@” holds several images, and saving over it would keep only one. Use Save As… to save a copy.",
              fileName(path))});
    }
    // A single picture loses nothing as PNG, even under a name whose type no encoder writes.
    return type(path);
}

} // namespace ImageFileIO

} // namespace pelmot
