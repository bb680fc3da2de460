// ctest-labels: unit
#include "AnnotateEditor/ImageFileIO.h"

#include "support/DeclaredPictures.h"
#include "support/EncodedPicture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pelmot;

namespace {

// The helpers build encoded pictures in memory and write them to a temporary directory, because
// load() takes a path. Tests can therefore alter single bytes of a valid file before it is read.
class ImageFileIOTest : public ::testing::Test {
protected:
    // The file is closed, and so flushed, when the function returns, which lets the path be loaded
    // at once. Reusing a name replaces the earlier content.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    static QImage picture(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        // A marked top-left corner shows which way the picture was turned.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                image.setPixel(x, y, qRgb(255, 0, 0));
        return image;
    }

    static QByteArray encoded(QImage image, const char* format, std::optional<double> dpi)
    {
        if (dpi) {
            // Images store whole dots per metre, so 144 dpi becomes 144 / 0.0254 = 5669.3, rounded
            // to 5669, which reads back as about 143.99. Readers must tolerate that small loss.
            image.setDotsPerMeterX(int(std::round(*dpi / 0.0254)));
            image.setDotsPerMeterY(int(std::round(*dpi / 0.0254)));
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, format).write(image);
        return bytes;
    }

    // A PNG without a resolution chunk: Qt always writes one, so it is cut out.
    static QByteArray withoutChunk(QByteArray png, const char* name)
    {
        const qsizetype at = png.indexOf(name);
        // Covers a name that was not found (-1) as well as one with no room for a length field
        // before it.
        if (at < 4)
            return png;
        const auto* u = reinterpret_cast<const unsigned char*>(png.constData() + at - 4);
        // The length is stored high byte first and counts the chunk's data only.
        const int length = u[0] << 24 | u[1] << 16 | u[2] << 8 | u[3];
        // The extra 12 bytes are the length, name and checksum fields of four bytes each; a pHYs
        // chunk with 9 data bytes thus loses 21.
        png.remove(at - 4, length + 12);
        return png;
    }

    // The bit-by-bit CRC-32 that PNG chunks and gzip trailers share.
    static quint32 crc32(const QByteArray& bytes)
    {
        quint32 crc = 0xFFFFFFFFu;
        for (char byte : bytes) {
            // A plain char may be signed; without the cast, bytes from 0x80 up would be
            // sign-extended and disturb the upper bits.
            crc ^= quint8(byte);
            // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
            // polynomial is applied only when the bit shifted out was set.
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }

    QTemporaryDir m_dir;
};

TEST_F(ImageFileIOTest, TypeToWriteFollowsTheExtension)
{
    const struct {
        const char* name;
        ImageFileType type;
    } cases[] = {
        {"a.PNG", ImageFileType::png()},     {"a.png", ImageFileType::png()},
        {"a.JPG", ImageFileType::jpeg()},    {"a.jpeg", ImageFileType::jpeg()},
        {"noextension", ImageFileType::png()}, {"a.nosuchtype", ImageFileType::png()},
        {"a.pdf", ImageFileType::png()},     {"a.txt", ImageFileType::png()},
        // An image type this system reads but cannot encode.
        {"a.gif", ImageFileType::png()},     {"a.svg", ImageFileType::png()},
        {"a.bmp", ImageFileType{QStringLiteral("image/bmp")}},
    };
    // Case does not matter, and an extension that is missing, unknown or not encodable falls back
    // to PNG. The BMP row shows that other encodable types keep their own.
    for (const auto& c : cases)
        EXPECT_EQ(ImageFileIO::type(QStringLiteral("/x/") + QString::fromLatin1(c.name)), c.type) << c.name;
}

TEST_F(ImageFileIOTest, PointScaleComesFromTheStatedHorizontalResolution)
{
    // The scale is the resolution over 72, rounded: 216 gives 3, 108 gives 1.5 and so 2, and 100
    // gives 1.39 and so 1. Exactly 72 yields no scale, like a file that states nothing, whereas 73
    // yields 1.
    const struct {
        const char* what;
        QByteArray bytes;
        std::optional<double> scale;
    } cases[] = {
        {"png 144", encoded(picture(8, 8), "png", 144), 2},
        {"png 216", encoded(picture(8, 8), "png", 216), 3},
        {"png 108", encoded(picture(8, 8), "png", 108), 2},
        {"png 100", encoded(picture(8, 8), "png", 100), 1},
        {"png 73", encoded(picture(8, 8), "png", 73), 1},
        {"png 72", encoded(picture(8, 8), "png", 72), std::nullopt},
        {"png without resolution", withoutChunk(encoded(picture(8, 8), "png", 144), "pHYs"), std::nullopt},
        {"jpeg 144", encoded(picture(8, 8), "jpeg", 144), 2},
        {"jpeg 72", encoded(picture(8, 8), "jpeg", 72), std::nullopt},
    };
    for (const auto& c : cases) {
        // The name has no extension, so the format has to be recognised from the content.
        const auto loaded = ImageFileIO::load(write(QStringLiteral("probe"), c.bytes));
        ASSERT_TRUE(loaded) << c.what;
        EXPECT_EQ(loaded->pointScale, c.scale) << c.what;
    }
}

TEST_F(ImageFileIOTest, SidewaysJpegLoadsUpright)
{
    const QByteArray stored = encoded(picture(40, 30), "jpeg", std::nullopt);
    // Both values are quarter turns, in opposite directions, so width and height swap in each
    // case.
    for (quint16 orientation : {6, 8}) {
        const auto loaded =
            ImageFileIO::load(write(QStringLiteral("turned.jpg"), test::withOrientation(stored, orientation)));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->image.size(), QSize(30, 40)) << orientation;
    }
    // Orientation 6 turns clockwise: the stored top-left corner ends up top-right.
    const auto clockwise = ImageFileIO::load(write(QStringLiteral("cw.jpg"), test::withOrientation(stored, 6)));
    // The turn moves the red 4 × 4 corner to columns 26 to 29 of the 30-pixel-wide result, and
    // (28, 1) lies inside it. JPEG is lossy, hence a threshold instead of an exact red.
    EXPECT_GT(qRed(clockwise->image.pixel(28, 1)), 200);
    const auto upright = ImageFileIO::load(write(QStringLiteral("up.jpg"), test::withOrientation(stored, 1)));
    EXPECT_EQ(upright->image.size(), QSize(40, 30));
}

TEST_F(ImageFileIOTest, UnreadableFilesNameTheFile)
{
    const auto missing = ImageFileIO::load(m_dir.filePath(QStringLiteral("missing.png")));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().message.contains(QStringLiteral("missing.png")));
    const auto garbage = ImageFileIO::load(write(QStringLiteral("garbage.png"), QByteArray("not an image")));
    ASSERT_FALSE(garbage);
    EXPECT_TRUE(garbage.error().message.contains(QStringLiteral("garbage.png")));
    // Opening a FIFO would wait for a writer forever.
    const QString fifo = m_dir.filePath(QStringLiteral("fifo.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(ImageFileIO::load(fifo));
    // Truncated headers are refused without reading past the end.
    const QByteArray png = encoded(picture(8, 8), "png", 144);
    // The signature and header chunk take 33 bytes, so the cut at 40 falls inside the next chunk's
    // length and name.
    EXPECT_FALSE(ImageFileIO::statedDotsPerInch(png.left(40)));
    // An application segment that claims 0xFFFF bytes with none following. The size is passed
    // explicitly, as for all literals here that contain zero bytes.
    EXPECT_FALSE(ImageFileIO::statedDotsPerInch(QByteArray("\xFF\xD8\xFF\xE0\xFF\xFF", 6)));
}

// Serves both PNG fields and the big-endian TIFF block, which store the high byte first.
QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes;
    for (int shift : {24, 16, 8, 0})
        bytes += char((value >> shift) & 0xFF);
    return bytes;
}

// A JPEG's header with one Exif block: a big-endian TIFF whose first directory is at `directory`
// and holds `count` entries, of which only an XResolution (its value at `valueOffset`) and an
// inch unit are written, followed by 144/1 at offset 38, the block's last eight bytes.
QByteArray exifJpeg(quint32 directory, quint16 count, quint32 valueOffset)
{
    // Offsets count from this "MM". The header fills 0 to 7, the entry count 8 and 9, two 12-byte
    // entries 10 to 33, the next-directory field 34 to 37 and the value 38 to 45, making 46 bytes.
    QByteArray tiff = QByteArray("MM\0\x2a", 4) + bigEndian32(directory);
    // The count is written as given, whatever number of entries really follows; two are always
    // written.
    tiff += char(count >> 8);
    tiff += char(count & 0xFF);
    tiff += QByteArray("\x01\x1a\0\x05\0\0\0\x01", 8) + bigEndian32(valueOffset); // XResolution, RATIONAL
    tiff += QByteArray("\x01\x28\0\x03\0\0\0\x01\0\x02\0\0", 12);                 // ResolutionUnit: inch
    tiff += bigEndian32(0);                                                        // no next directory
    tiff += bigEndian32(144) + bigEndian32(1);
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray jpeg("\xFF\xD8\xFF\xE1", 4);
    // A segment's length includes its own two bytes but not the marker: 6 + 46 + 2 = 54.
    jpeg += char((app1.size() + 2) >> 8);
    jpeg += char((app1.size() + 2) & 0xFF);
    return jpeg + app1 + QByteArray("\xFF\xD9", 2);
}

TEST_F(ImageFileIOTest, ExifOffsetsFromTheFileAreCheckedBeforeTheyAreRead)
{
    // The block is 46 bytes long. A directory at 45 leaves one byte for the two-byte count, and a
    // value at 39 would need bytes up to 46. In 32-bit arithmetic 0xFFFFFFFE + 2 and 0xFFFFFFFC +
    // 8 wrap to small numbers, so a check that adds before comparing would accept them. An
    // excessive count still gives 144, because the real entries come first.
    const struct {
        const char* what;
        QByteArray bytes;
        std::optional<double> dpi;
    } cases[] = {
        {"well formed, the value ending the block", exifJpeg(8, 2, 38), 144},
        {"directory far past the end", exifJpeg(0xFFFFFFFE, 2, 38), std::nullopt},
        {"directory at the last offset", exifJpeg(0xFFFFFFFF, 2, 38), std::nullopt},
        {"directory's count crossing the end", exifJpeg(45, 2, 38), std::nullopt},
        {"more entries counted than the block holds", exifJpeg(8, 0xFFFF, 38), 144},
        {"value one byte past the end", exifJpeg(8, 2, 39), std::nullopt},
        {"value far past the end", exifJpeg(8, 2, 0xFFFFFFFC), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageFileIO::statedDotsPerInch(c.bytes), c.dpi) << c.what;

    // The same far directory ahead of a real photo's own headers: the photo still opens.
    QByteArray photo = encoded(picture(8, 8), "jpeg", std::nullopt);
    const QByteArray far = exifJpeg(0xFFFFFFFE, 2, 38);
    // Inserted right after the photo's two-byte start marker. The slice drops the built file's own
    // start and end markers, leaving just its Exif segment.
    photo.insert(2, far.mid(2, far.size() - 4));
    const auto loaded = ImageFileIO::load(write(QStringLiteral("far.jpg"), photo));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->image.size(), QSize(8, 8));
}

long peakResidentKilobytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux reports this in kilobytes. It is a high-water mark that does not fall when memory is
    // freed, so only growth beyond the earlier peak shows up in a difference.
    return usage.ru_maxrss;
}

// Bytes this process has read from files so far, sparse holes included.
qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = io.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // The rchar line counts the bytes handed back by read calls, whether they came from disk
        // or from the cache.
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return 0;
}

TEST_F(ImageFileIOTest, AHugeFileIsRefusedWithoutBeingReadIntoMemory)
{
    // A header that promises 40000 × 40000 pixels, then two gigabytes of nothing (a sparse file).
    QByteArray header("\x89PNG\r\n\x1a\n", 8);
    // The name plus 13 data bytes: two four-byte dimensions and five single-byte fields. Decoded
    // at four bytes per pixel, this picture would need 6.4 GB.
    const QByteArray ihdr = QByteArray("IHDR") + bigEndian32(40000) + bigEndian32(40000) + QByteArray("\x08\x06\0\0\0", 5);
    // The checksum covers name and data but not the length. It has to be right so that the header
    // is accepted and the declared size is what gets judged.
    header += bigEndian32(13) + ihdr + bigEndian32(crc32(ihdr));
    header += bigEndian32(4096) + QByteArray("IDAT");
    const QString huge = write(QStringLiteral("huge.png"), header);
    const QString empty = write(QStringLiteral("empty.png"), QByteArray());
    // A GIF's frames would be walked to the end of the file to tell its size or count them.
    const QString hugeGif = write(QStringLiteral("huge.gif"), test::declaredGIF(40000, 40000));
    const QString brokenGif = write(QStringLiteral("broken.gif"), test::declaredGIF(1, 1));
    const QString paths[] = {huge, empty, hugeGif, brokenGif};
    // Extending a file this way adds a hole that reads as zeros and takes no disk space. The LL
    // suffix matters, since 2 << 30 does not fit a 32-bit int.
    for (const QString& path : paths)
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 2LL << 30), 0);

    // Taken after the files are built, so their preparation does not count towards the growth.
    const long before = peakResidentKilobytes();
    for (const QString& path : paths) {
        SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
        // Measured anew for each file, so every one must stay below 64 MiB by itself, while the
        // memory limit covers all four together.
        const qint64 readBefore = bytesRead();
        const auto loaded = ImageFileIO::load(path);
        ASSERT_FALSE(loaded);
        EXPECT_TRUE(loaded.error().message.contains(QFileInfo(path).fileName()));
        EXPECT_LT(bytesRead() - readBefore, 64LL << 20) << "the file was read through";
    }
    EXPECT_LT(peakResidentKilobytes() - before, 200 * 1024) << "the peak grew by more than 200 MB";
}

// A gzip stream of `bytes` in one stored (uncompressed) block.
QByteArray gzipped(const QByteArray& bytes, quint32 crc)
{
    QByteArray out("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10);
    // A stored block has a 16-bit length, so the input must be shorter than 65536 bytes.
    const quint16 length = quint16(bytes.size());
    // The lowest bit marks the last block, and the zero type bits after it mean stored.
    out += char(1);
    // The length is followed by its bitwise complement, both low byte first.
    for (const quint16 value : {length, quint16(~length)}) {
        out += char(value & 0xFF);
        out += char(value >> 8);
    }
    out += bytes;
    // The trailer holds the checksum and size of the uncompressed bytes, low byte first, unlike
    // the PNG fields above.
    for (const quint32 value : {crc, quint32(bytes.size())}) {
        for (int shift : {0, 8, 16, 24})
            out += char((value >> shift) & 0xFF);
    }
    return out;
}

TEST_F(ImageFileIOTest, OnlyRasterContentOpensWhateverTheName)
{
    const QByteArray drawing(R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64">)"
                             R"(<rect width="64" height="64" fill="red"/></svg>)");
    // The drawing is refused under a raster name, when compressed, and under its own compressed
    // extension, so neither the name nor the packing decides.
    const struct {
        const char* name;
        QByteArray bytes;
    } refused[] = {
        {"drawing.png", drawing},
        {"compressed-drawing.png", gzipped(drawing, crc32(drawing))},
        {"compressed-drawing.svgz", gzipped(drawing, crc32(drawing))},
    };
    for (const auto& file : refused) {
        const auto loaded = ImageFileIO::load(write(QString::fromLatin1(file.name), file.bytes));
        EXPECT_FALSE(loaded) << file.name;
        if (!loaded)
            EXPECT_TRUE(loaded.error().message.contains(QString::fromLatin1(file.name)));
    }
    // The content decides here too: JPEG data named .png opens, and its 144 dpi is read from the
    // JPEG header to give scale 2.
    const auto photo = ImageFileIO::load(write(QStringLiteral("photo.png"), encoded(picture(8, 8), "jpeg", 144)));
    ASSERT_TRUE(photo) << "a raster picture under another raster format's name";
    EXPECT_EQ(photo->pointScale, 2);
}

TEST_F(ImageFileIOTest, EncodingWritesTheResolutionAndRoundTrips)
{
    const auto png = ImageFileIO::encoded(picture(16, 16), ImageFileType::png(), 2);
    ASSERT_TRUE(png);
    // PNG keeps whole dots per metre, so 144 returns as about 143.99 and needs a tolerance. JPEG
    // can state dots per inch directly, which is why its check below is exact.
    EXPECT_NEAR(*ImageFileIO::statedDotsPerInch(*png), 144, 0.05);
    const auto reloaded = ImageFileIO::load(write(QStringLiteral("round.png"), *png));
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->pointScale, 2);
    // Encoding the reloaded picture at its reloaded scale must give the same figure, so repeated
    // saving does not make the resolution drift.
    const auto again = ImageFileIO::encoded(reloaded->image, ImageFileType::png(), *reloaded->pointScale);
    EXPECT_EQ(ImageFileIO::statedDotsPerInch(*again), ImageFileIO::statedDotsPerInch(*png)) << "144 dpi stays 144";

    const auto jpeg = ImageFileIO::encoded(picture(16, 16), ImageFileType::jpeg(), 2);
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(jpeg->startsWith("\xFF\xD8"));
    EXPECT_DOUBLE_EQ(*ImageFileIO::statedDotsPerInch(*jpeg), 144);

    // A type without an encoder and a null image both produce a failure, not empty bytes.
    EXPECT_FALSE(ImageFileIO::encoded(picture(4, 4), ImageFileType{QStringLiteral("image/gif")}, 1));
    EXPECT_FALSE(ImageFileIO::encoded(QImage(), ImageFileType::png(), 1));
}

TEST_F(ImageFileIOTest, SavingOverIsRefusedOnlyWhenFramesWouldBeLost)
{
    // Two frames of one pixel each.
    const QByteArray frame("!\xF9\x04\x00\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00", 23);
    // The 19 bytes are the signature (6), the screen descriptor (7) and a two-colour palette (6);
    // the semicolon ends the stream.
    const QByteArray gif =
        QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00", 19) + frame + frame + ";";
    const QString animation = write(QStringLiteral("moving.gif"), gif);
    const auto loaded = ImageFileIO::load(animation);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->frameCount, 2);
    // The decision rests on the frame count in the loaded result, so the file has to be loaded
    // before asking for a type to save over it.
    const auto refused = ImageFileIO::typeForSavingOver(animation, *loaded);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.contains(QStringLiteral("moving.gif")));

    const QString still = write(QStringLiteral("still.gif"), QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00", 19) + frame + ";");
    const auto single = ImageFileIO::load(still);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->frameCount, 1);
    EXPECT_EQ(ImageFileIO::typeForSavingOver(still, *single), ImageFileType::png())
        << "no GIF encoder: a single picture is written as PNG under its own name";

    QByteArray apng = encoded(picture(8, 8), "png", 144);
    // The chunk name, a frame count of 3 and a play count of 0. No further frames are added, so
    // the 3 can only come from this declaration.
    const QByteArray body("acTL\0\0\0\x03\0\0\0\0", 12);
    // The length is 8 because it leaves out the four bytes of the name, which the checksum below
    // does include.
    QByteArray actl = QByteArray("\0\0\0\x08", 4) + body;
    const quint32 crc = crc32(body);
    for (int shift : {24, 16, 8, 0})
        actl += char((crc >> shift) & 0xFF);
    // The chunk has to precede the image data. Stepping back four bytes from the name IDAT lands
    // before that chunk's length field, so neither chunk is split.
    apng.insert(apng.indexOf("IDAT") - 4, actl);
    const QString animatedPng = write(QStringLiteral("moving.png"), apng);
    const auto loadedApng = ImageFileIO::load(animatedPng);
    ASSERT_TRUE(loadedApng);
    EXPECT_EQ(loadedApng->frameCount, 3);
    EXPECT_FALSE(ImageFileIO::typeForSavingOver(animatedPng, *loadedApng));

    // A still JPEG is saved in its own format, and the capitals in its extension make no
    // difference.
    const QString jpeg = write(QStringLiteral("photo.JPG"), encoded(picture(8, 8), "jpeg", 72));
    EXPECT_EQ(ImageFileIO::typeForSavingOver(jpeg, *ImageFileIO::load(jpeg)), ImageFileType::jpeg());
}

} // namespace
