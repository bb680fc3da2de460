/*
 * Turns a QImage into PNG or JPEG bytes and, on request, puts them into a file in one atomic step.
 * PNG is assembled here on top of zlib: the rows are split into bands, each band is filtered and
 * deflated on its own, and the results are joined in row order under one zlib header and one
 * combined checksum. JPEG goes through Qt's writer after transparency has been flattened. Both
 * encoders hand over finished bytes in memory, so a failed encoding never touches the target file.
 */
#include "CaptureKit/ImageExport.h"

#include "Localization/L10n.h"
#include "Platform/AtomicFile.h"
#include "Platform/Logging.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent/QtConcurrentMap>

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace pelmot::ImageExport {

namespace {

using Filter = PngOptions::Filter;

// The literal's terminating zero makes this nine bytes long, so the length 8 is passed explicitly
// where it is appended.
constexpr char pngSignature[] = "\x89PNG\r\n\x1a\n";

// PNG stores its integers most significant byte first, and shifting gives that order on any host:
// 300 becomes 00 00 01 2C.
void appendBigEndian(QByteArray& out, std::uint32_t value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

// Lays out one chunk as length, type, payload and CRC. The length counts the payload alone, while
// the CRC covers the type as well. Taking the payload in pieces lets a caller put a few bytes
// around a large buffer without joining them first. The type must be a literal of exactly four
// letters, or the array reference does not bind.
void appendChunk(QByteArray& out, const char (&type)[5], std::initializer_list<QByteArrayView> payload)
{
    const qsizetype length = std::accumulate(payload.begin(), payload.end(), qsizetype(0),
                                             [](qsizetype sum, QByteArrayView piece) { return sum + piece.size(); });
    appendBigEndian(out, std::uint32_t(length));
    out.append(type, 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    for (QByteArrayView piece : payload) {
        // zlib takes a null buffer as a request for the initial value and would restart the sum.
        if (piece.isEmpty())
            continue;
        out.append(piece);
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(piece.data()), std::size_t(piece.size()));
    }
    appendBigEndian(out, std::uint32_t(crc));
}

// Writes one row with its filter-type byte in front. `previous` is null for the first row, which
// the format treats as following a row of zeros.
void filterRow(Filter filter, const uchar* row, const uchar* previous, qsizetype length, int bytesPerPixel,
               uchar* out)
{
    *out++ = uchar(filter);
    switch (filter) {
    case Filter::none:
        std::memcpy(out, row, std::size_t(length));
        return;
    // Differences are kept modulo 256 and the decoder's addition wraps the same way: 5 after a
    // left neighbour of 10 is stored as 251, and 251 + 10 gives 5 again. The neighbour is the same
    // channel one pixel back, so the first pixel is stored unchanged.
    case Filter::sub:
        for (qsizetype i = 0; i < length; ++i)
            out[i] = uchar(row[i] - (i >= bytesPerPixel ? row[i - bytesPerPixel] : 0));
        return;
    case Filter::up:
        if (!previous) {
            std::memcpy(out, row, std::size_t(length));
            return;
        }
        for (qsizetype i = 0; i < length; ++i)
            out[i] = uchar(row[i] - previous[i]);
        return;
    case Filter::paeth:
        for (qsizetype i = 0; i < length; ++i) {
            const int left = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
            const int above = previous ? previous[i] : 0;
            const int corner = previous && i >= bytesPerPixel ? previous[i - bytesPerPixel] : 0;
            // The neighbour closest to this estimate becomes the predictor. With left 100, above
            // 110 and corner 100 the estimate is 110, so above wins. Ties must go to left, then
            // above, then corner, because the decoder repeats the same choice.
            const int estimate = left + above - corner;
            const int toLeft = std::abs(estimate - left);
            const int toAbove = std::abs(estimate - above);
            const int toCorner = std::abs(estimate - corner);
            const int predictor = toLeft <= toAbove && toLeft <= toCorner ? left : toAbove <= toCorner ? above : corner;
            out[i] = uchar(row[i] - predictor);
        }
        return;
    }
}

// One slice of rows, endRow excluded, with everything its compression produces. Each band is
// written by a single compressBand call, so the bands need no locking. 1 is the Adler-32 value of
// no data.
struct Band {
    int firstRow = 0;
    int endRow = 0;
    bool last = false;
    QByteArray deflated;
    uLong adler = 1;
    std::size_t rawLength = 0;
    bool failed = false;
};

// Each band is a run of deflate blocks ending on a byte boundary (a sync flush), so the bands
// joined in order form one valid zlib stream whose checksum is combined from theirs.
void compressBand(Band& band, const QImage& pixels, int bytesPerPixel, const PngOptions& options)
{
    // Counts pixel bytes only. QImage may pad its rows, as with a 5 pixel RGB888 row that uses 15
    // bytes but takes up 16, and the padding must not reach the file.
    const qsizetype rowLength = qsizetype(pixels.width()) * bytesPerPixel;
    std::vector<uchar> filtered(std::size_t(band.endRow - band.firstRow) * std::size_t(rowLength + 1));
    // The row above comes from the source image even when it belongs to the previous band, so
    // bands need not wait for each other and filtering does not change at their borders.
    for (int y = band.firstRow; y < band.endRow; ++y)
        filterRow(options.filter, pixels.constScanLine(y), y > 0 ? pixels.constScanLine(y - 1) : nullptr,
                  rowLength, bytesPerPixel, filtered.data() + std::size_t(y - band.firstRow) * std::size_t(rowLength + 1));
    band.rawLength = filtered.size();
    band.adler = adler32_z(1, filtered.data(), filtered.size());

    z_stream stream{};
    // Negative window bits ask for raw deflate data without zlib's own header and checksum.
    // encodePNG adds these once for the whole stream; a pair per band would break the joined
    // stream.
    if (deflateInit2(&stream, options.zlibLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        band.failed = true;
        return;
    }
    // The few bytes beyond the bound leave room for the marker that a sync flush appends.
    band.deflated.resize(qsizetype(deflateBound(&stream, uLong(filtered.size())) + 16));
    stream.next_in = filtered.data();
    stream.avail_in = uInt(filtered.size());
    stream.next_out = reinterpret_cast<Bytef*>(band.deflated.data());
    stream.avail_out = uInt(band.deflated.size());
    const int result = deflate(&stream, band.last ? Z_FINISH : Z_SYNC_FLUSH);
    // Only the last band may close the stream, and it must report its end. The others must have
    // taken in all their input, since Z_OK alone can also mean that the output ran full.
    band.failed = band.last ? result != Z_STREAM_END : result != Z_OK || stream.avail_in != 0;
    band.deflated.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
}

// The second byte holds the level hint in its top two bits and a check value in its low five,
// which makes the 16-bit header a multiple of 31. Level 3 gives 0x7840, which leaves remainder 1,
// so 30 is added to reach 0x785E.
std::uint16_t zlibHeader(int level)
{
    const int levelFlags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    std::uint16_t header = std::uint16_t((0x78 << 8) | (levelFlags << 6));
    header = std::uint16_t(header + 31 - header % 31);
    return header;
}

// Describes the image's colour space, either with the short sRGB chunk or with an embedded ICC
// profile. An empty result means no colour chunk is written; a profile that cannot be produced or
// compressed does not fail the image.
QByteArray colourChunks(const QImage& image)
{
    QByteArray out;
    const QColorSpace space = image.colorSpace();
    if (!space.isValid())
        return out;
    if (space == QColorSpace(QColorSpace::SRgb)) {
        appendChunk(out, "sRGB", {QByteArrayView("\0", 1)});
        return out;
    }
    const QByteArray profile = space.iccProfile();
    if (profile.isEmpty())
        return out;
    QByteArray compressed(qsizetype(compressBound(uLong(profile.size()))), Qt::Uninitialized);
    // Goes in as the buffer's capacity and comes back as the size actually written.
    uLongf length = uLongf(compressed.size());
    if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &length,
                  reinterpret_cast<const Bytef*>(profile.constData()), uLong(profile.size()), 6) != Z_OK)
        return out;
    compressed.truncate(qsizetype(length));
    // The profile's name, its terminating zero, then the compression method (deflate).
    appendChunk(out, "iCCP", {QByteArrayView("ICC Profile\0\0", 13), compressed});
    return out;
}

// JPEG keeps no transparency. What is see-through, a window's shadow margin above all, is laid on
// white as a page would show it, not on the black that dropping the alpha would leave.
QImage onWhite(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    if (flat.isNull())
        return flat;
    // The pixels are painted over without conversion to another space, so the new image has to
    // carry the old one's colour space.
    flat.setColorSpace(image.colorSpace());
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

// Quality 0.8 becomes 80 and 1.7 is held at 100, while a NaN or infinity leaves the writer's
// default in place.
std::expected<QByteArray, CaptureError> encodeJPEG(const QImage& image, double quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    if (!writer.canWrite())
        return std::unexpected(CaptureError(L("Can’t create %@ encoder.", ImageFormats::title(ImageFormat::jpg))));
    // Qt's scale is whole percent and takes a negative number as "default", so the fraction is
    // kept inside the scale rather than handed on as it comes.
    if (std::isfinite(quality))
        writer.setQuality(int(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
    if (image.isNull() || !writer.write(onWhite(image))) {
        qCWarning(lcCapture) << "JPEG encoding failed:" << writer.errorString();
        return std::unexpected(CaptureError(L("Can’t encode %@ image.", ImageFormats::title(ImageFormat::jpg))));
    }
    return bytes;
}

} // namespace

// Prepares the pixels, compresses the bands, then writes the chunks in the order the format asks
// for: header, colour, data, end.
QByteArray encodePNG(const QImage& image, const PngOptions& options)
{
    if (image.isNull())
        return {};
    const bool alpha = image.hasAlphaChannel();
    const QImage pixels = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (pixels.isNull())
        return {};
    const int bytesPerPixel = alpha ? 4 : 3;

    const int rowsPerBand = std::max(1, options.rowsPerBand);
    QList<Band> bands;
    // With 150 rows and 64 per band the bands cover rows 0 to 63, 64 to 127 and 128 to 149. An
    // image that is not null has at least one row, so the list is never empty below.
    for (int row = 0; row < pixels.height(); row += rowsPerBand)
    {
        Band band;
        band.firstRow = row;
        band.endRow = std::min(pixels.height(), row + rowsPerBand);
        bands.append(std::move(band));
    }
    bands.last().last = true;
    if (bands.size() == 1)
        compressBand(bands.first(), pixels, bytesPerPixel, options);
    else
        QtConcurrent::blockingMap(bands, [&](Band& band) { compressBand(band, pixels, bytesPerPixel, options); });
    if (std::any_of(bands.cbegin(), bands.cend(), [](const Band& band) { return band.failed; }))
        return {};

    QByteArray header;
    appendBigEndian(header, std::uint32_t(pixels.width()));
    appendBigEndian(header, std::uint32_t(pixels.height()));
    header.append(char(8));               // bits per sample
    header.append(char(alpha ? 6 : 2));   // RGBA or RGB
    header.append(3, '\0');               // deflate, adaptive filtering, not interlaced

    // Combining needs the uncompressed length of each appended band and must follow row order, as
    // Adler-32 depends on position.
    uLong adler = bands.first().adler;
    qsizetype compressedSize = 0;
    for (qsizetype i = 0; i < bands.size(); ++i) {
        if (i > 0)
            adler = adler32_combine(adler, bands[i].adler, z_off_t(bands[i].rawLength));
        compressedSize += bands[i].deflated.size();
    }

    const std::uint16_t zlib = zlibHeader(options.zlibLevel);
    const char streamHeader[2] = {char(zlib >> 8), char(zlib & 0xff)};
    const char checksum[4] = {char(adler >> 24), char(adler >> 16), char(adler >> 8), char(adler)};

    QByteArray png;
    // Each chunk costs 12 bytes besides its payload: length, type and CRC. The rest is an
    // allowance for the other chunks, and the array still grows if a profile needs more.
    png.reserve(compressedSize + 12 * bands.size() + 1024);
    png.append(pngSignature, 8);
    appendChunk(png, "IHDR", {header});
    png.append(colourChunks(image));
    // One data chunk per band keeps every chunk far below the format's 2 GiB limit.
    for (qsizetype i = 0; i < bands.size(); ++i)
        appendChunk(png, "IDAT",
                    {i == 0 ? QByteArrayView(streamHeader, 2) : QByteArrayView(), bands[i].deflated,
                     bands[i].last ? QByteArrayView(checksum, 4) : QByteArrayView()});
    appendChunk(png, "IEND", {});
    return png;
}

// Any format other than JPEG is encoded as PNG, with the default options. The PNG encoder signals
// failure by an empty array, which becomes an error here.
std::expected<QByteArray, CaptureError> data(const QImage& image, ImageFormat format, double jpegQuality)
{
    if (format == ImageFormat::jpg)
        return encodeJPEG(image, jpegQuality);
    QByteArray bytes = encodePNG(image);
    if (bytes.isEmpty())
        return std::unexpected(CaptureError(L("Can’t encode %@ image.", ImageFormats::title(ImageFormat::png))));
    return bytes;
}

std::expected<void, CaptureError> write(const QImage& image, const QString& path, ImageFormat format,
                                        double jpegQuality)
{
    const auto failure = [&] {
        return std::unexpected(CaptureError(L("Can’t write %@.", QFileInfo(path).fileName())));
    };
    // Encoding comes before any file access. Its specific error is replaced by the one naming the
    // file, so callers see the same message whichever step failed.
    const auto bytes = data(image, format, jpegQuality);
    if (!bytes)
        return failure();
    if (const auto written = platform::writeFileAtomically(path, *bytes, platform::ordinaryFileMode); !written) {
        qCWarning(lcCapture) << "image not written:" << written.error().message;
        return failure();
    }
    return {};
}

} // namespace pelmot::ImageExport
