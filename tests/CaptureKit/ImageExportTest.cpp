// ctest-labels: unit
#include "CaptureKit/ImageExport.h"
#include "Localization/L10n.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace pelmot;
using Filter = ImageExport::PngOptions::Filter;

namespace {

// Noise over smooth gradients: every filter has work to do and no two rows are alike.
QImage testImage(int width, int height, bool alpha)
{
    // RGB32 has no alpha channel and ARGB32 has one, so the format chosen here is what the alpha
    // check in the PNG round trip compares with.
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The seed comes from the size alone, 1 × 300 giving 7919 + 300 = 8219, so a failing case
    // shows the same pixels on the next run.
    QRandomGenerator random(width * 7919 + height);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The noise runs from 0 to 8. Red takes it as it is, and blue multiplies it by 20, so
            // blue jumps by up to 160 between neighbours.
            const int noise = random.bounded(9);
            // The masks wrap each channel at 256: at x = 100 red is 300 + noise, stored as 44 +
            // noise. The gradients therefore have sharp steps in wider images too.
            row[x] = qRgba((x * 3 + noise) & 0xff, (y * 5) & 0xff, (x + y + noise * 20) & 0xff,
                           alpha ? (x * 11 + y) & 0xff : 0xff);
        }
    }
    return image;
}

// Bytes that don't decode give a null image of size 0 × 0, which then fails the comparison with
// any real picture.
QImage decoded(const QByteArray& bytes, const char* format) { return QImage::fromData(bytes, format); }

// Compares straight (not premultiplied) colours, the way the file stores them.
bool samePixels(const QImage& a, const QImage& b)
{
    // Both sides are brought to ARGB32 first, so the pixel format a decoder happens to choose
    // makes no difference. Two null images count as equal, so one side has to be a known picture.
    return a.size() == b.size()
           && a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

// Only files are listed, not folders. The test of failed writes relies on this to expect an empty
// list while a folder is still there.
QStringList entries(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot); }

class ImageExportTest : public ::testing::Test {
protected:
    // The language is shared by the whole process and one test below switches it, so each test
    // starts from English, in which most messages are compared.
    void SetUp() override { L10n::setLanguage(AppLanguage::en); }
};

} // namespace

TEST_F(ImageExportTest, PngKeepsEveryPixelAtAnySizeWithAndWithoutAlpha)
{
    struct Case {
        int width, height;
        bool alpha;
    };
    // The sizes take in a single pixel, a single column and a single row, then 257 × 129, each
    // side one past a power of two.
    for (const Case& c : {Case{1, 1, false}, Case{1, 300, true}, Case{300, 1, false}, Case{257, 129, false},
                          Case{257, 129, true}, Case{64, 64, true}}) {
        const QImage image = testImage(c.width, c.height, c.alpha);
        const auto bytes = ImageExport::data(image, ImageFormat::png, 0.9);
        ASSERT_TRUE(bytes) << c.width << "x" << c.height;
        const QImage back = decoded(*bytes, "png");
        // An opaque picture has to come back without an alpha channel, not merely with every alpha
        // at 255. Comparing pixels alone would miss the difference.
        EXPECT_EQ(back.hasAlphaChannel(), c.alpha);
        EXPECT_TRUE(samePixels(image, back)) << c.width << "x" << c.height << " alpha " << c.alpha;
    }
}

TEST_F(ImageExportTest, EveryPngFilterLevelAndBandHeightDecodesToTheSamePixels)
{
    const QImage image = testImage(131, 97, true);
    // These are 4 × 5 × 4 = 80 encodings of one image. Its 97 rows make 97 bands of one row, 13
    // bands of 7 with 6 rows left over, 64 and 33 rows, or a single band when the height exceeds
    // the image.
    for (Filter filter : {Filter::none, Filter::sub, Filter::up, Filter::paeth})
        for (int level : {0, 1, 2, 6, 9})
            for (int rows : {1, 7, 64, 1000}) {
                const QByteArray png = ImageExport::encodePNG(image, {level, filter, rows});
                EXPECT_TRUE(samePixels(image, decoded(png, "png")))
                    << "filter " << int(filter) << " level " << level << " rows " << rows;
            }
}

TEST_F(ImageExportTest, PngRecordsTheColourSpace)
{
    QImage image = testImage(20, 20, false);
    image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    EXPECT_EQ(decoded(*ImageExport::data(image, ImageFormat::png, 0.9), "png").colorSpace(),
              QColorSpace(QColorSpace::DisplayP3));
    // The same image is tagged anew and encoded again, which shows that the file follows the
    // image's tag and doesn't carry a fixed one.
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    EXPECT_EQ(decoded(*ImageExport::data(image, ImageFormat::png, 0.9), "png").colorSpace(),
              QColorSpace(QColorSpace::SRgb));
}

TEST_F(ImageExportTest, QualityAppliesToJpegOnly)
{
    const QImage image = testImage(200, 120, false);
    // Comparing byte for byte also requires that encoding the same image twice gives the same
    // file.
    EXPECT_EQ(*ImageExport::data(image, ImageFormat::png, 0.1), *ImageExport::data(image, ImageFormat::png, 0.9));

    const auto low = ImageExport::data(image, ImageFormat::jpg, 0.1);
    const auto high = ImageExport::data(image, ImageFormat::jpg, 0.9);
    ASSERT_TRUE(low && high);
    EXPECT_LT(low->size(), high->size());
    // A flat colour leaves JPEG no detail to lose, so what remains is rounding in the colour
    // conversion, which the tolerance of 4 allows for.
    QImage flat(64, 48, QImage::Format_RGB32);
    flat.fill(QColor(200, 120, 40));
    const QImage back = decoded(*ImageExport::data(flat, ImageFormat::jpg, 0.9), "jpeg");
    ASSERT_EQ(back.size(), flat.size());
    const QColor actual = back.pixelColor(30, 20);
    EXPECT_NEAR(actual.red(), 200, 4);
    EXPECT_NEAR(actual.green(), 120, 4);
    EXPECT_NEAR(actual.blue(), 40, 4);

    // Outside 0…1 the quality is held at the nearest end of the scale.
    EXPECT_EQ(*ImageExport::data(image, ImageFormat::jpg, 1.7), *ImageExport::data(image, ImageFormat::jpg, 1.0));
    EXPECT_EQ(*ImageExport::data(image, ImageFormat::jpg, -0.5), *ImageExport::data(image, ImageFormat::jpg, 0.0));
}

TEST_F(ImageExportTest, JpegLaysSeeThroughPixelsOnWhite)
{
    // Clear, a half-dark shadow, and opaque: the three a window capture with its shadow holds.
    QImage image(96, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Black and fully opaque colours have the same value premultiplied or straight, so these
    // pixels mean what they say in this premultiplied image.
    for (int x = 32; x < 64; ++x)
        for (int y = 0; y < 32; ++y)
            image.setPixel(x, y, qRgba(0, 0, 0, 128));
    for (int x = 64; x < 96; ++x)
        for (int y = 0; y < 32; ++y)
            image.setPixel(x, y, qRgba(200, 40, 40, 255));
    const QImage back = decoded(*ImageExport::data(image, ImageFormat::jpg, 0.9), "jpeg");
    ASSERT_EQ(back.size(), image.size());
    // Each probe sits in the middle of its 32-pixel band, 16 pixels from the next, where the
    // blurring of JPEG blocks at an edge doesn't reach. The half-dark band expects 255 × (255 −
    // 128) / 255 = 127.
    const struct {
        int x;
        QColor expected;
    } probes[] = {{16, QColor(255, 255, 255)}, {48, QColor(127, 127, 127)}, {80, QColor(200, 40, 40)}};
    for (const auto& probe : probes) {
        const QColor actual = back.pixelColor(probe.x, 16);
        EXPECT_NEAR(actual.red(), probe.expected.red(), 4) << probe.x;
        EXPECT_NEAR(actual.green(), probe.expected.green(), 4) << probe.x;
        EXPECT_NEAR(actual.blue(), probe.expected.blue(), 4) << probe.x;
    }
}

TEST_F(ImageExportTest, EncodingFailuresNameTheFormatByItsTitle)
{
    EXPECT_EQ(ImageExport::data(QImage(), ImageFormat::png, 0.9).error().message, "Can’t encode PNG image.");
    EXPECT_EQ(ImageExport::data(QImage(), ImageFormat::jpg, 0.9).error().message, "Can’t encode JPEG image.");
}

TEST_F(ImageExportTest, WriteReplacesTheFileWholeAndLeavesNothingElse)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("shot.png"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older and much longer file that must be replaced entirely, not overwritten in place");
    old.close();

    const QImage image = testImage(90, 70, false);
    ASSERT_TRUE(ImageExport::write(image, path, ImageFormat::png, 0.9));
    EXPECT_TRUE(samePixels(image, QImage(path, "png")));
    // This has to be checked before the JPEG is written to the same folder, or the list would hold
    // two names.
    EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("shot.png")});

    ASSERT_TRUE(ImageExport::write(image, folder.filePath(QStringLiteral("shot.jpg")), ImageFormat::jpg, 0.9));
    EXPECT_EQ(QImage(folder.filePath(QStringLiteral("shot.jpg")), "jpeg").size(), image.size());

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask can be read only by setting another, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The file gets the mode any newly created one would: with a mask of 022 that is 0644. A
    // temporary file's private 0600 must not survive the rename.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(ImageExportTest, FailedWritesNameTheFileAndKeepWhatWasThere)
{
    QTemporaryDir folder;
    const QImage image = testImage(30, 30, false);

    const auto missingFolder =
        ImageExport::write(image, folder.filePath(QStringLiteral("gone/deeper/shot.png")), ImageFormat::png, 0.9);
    ASSERT_FALSE(missingFolder);
    // Missing folders are not created, and the message gives the file's name without the folders
    // before it.
    EXPECT_EQ(missingFolder.error().message, "Can’t write shot.png.");
    L10n::setLanguage(AppLanguage::uk);
    EXPECT_EQ(ImageExport::write(image, folder.filePath(QStringLiteral("gone/shot.png")), ImageFormat::png, 0.9)
                  .error()
                  .message,
              "Не вдається записати shot.png.");
    EXPECT_EQ(ImageExport::data(QImage(), ImageFormat::jpg, 0.9).error().message,
              "Не вдається закодувати зображення JPEG.");
    // The messages checked from here on are English again.
    L10n::setLanguage(AppLanguage::en);

    // A folder in the way: the rename fails after the bytes were written beside it.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("taken.jpg")));
    const auto blocked = ImageExport::write(image, folder.filePath(QStringLiteral("taken.jpg")), ImageFormat::jpg, 0.9);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().message, "Can’t write taken.jpg.");
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("taken.jpg"))).isDir());
    // The folder in the way is not listed, so any entry here would be a leftover file. The check
    // comes before kept.png is written.
    EXPECT_TRUE(entries(folder.path()).isEmpty()) << "no temporary file is left behind";

    // An image that cannot be encoded never touches the existing file.
    const QString kept = folder.filePath(QStringLiteral("kept.png"));
    ASSERT_TRUE(ImageExport::write(image, kept, ImageFormat::png, 0.9));
    const auto empty = ImageExport::write(QImage(), kept, ImageFormat::png, 0.9);
    ASSERT_FALSE(empty);
    // The same null image that makes data() name the format makes write() name the file.
    EXPECT_EQ(empty.error().message, "Can’t write kept.png.");
    EXPECT_TRUE(samePixels(image, QImage(kept, "png")));
}
