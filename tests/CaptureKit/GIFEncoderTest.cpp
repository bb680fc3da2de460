// ctest-labels: unit
// GIF files written by the encoder and read back by Qt's own GIF reader.
#include "CaptureKit/GIFEncoder.h"
#include "support/EnglishTexts.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace pelmot {
namespace {

// Far more than 256 colours: smooth gradients in every direction.
QImage photo(int shift)
{
    QImage image(200, 120, QImage::Format_RGB32);
    // The shift moves the red and green ramps but not the blue one, so photo(0) and photo(90) are
    // different pictures whose colours call for different palettes.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x + shift) % 256, (y * 2 + shift) % 256, (x + y) % 256));
    return image;
}

// Average absolute difference per colour channel, on the scale of 0 to 255. The second image is
// read at the coordinates of the first, so it must be at least as large.
double meanError(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

TEST(GIFEncoderTest, FramesComeBackWithTheirDelaysAndAGoodPalette)
{
    QImage flat(64, 40, QImage::Format_RGB32);
    flat.fill(qRgb(10, 20, 30));
    {
        // The block ends the painter before the image is handed on. The rectangles lie on whole
        // pixels, so the picture has exactly three colours.
        QPainter painter(&flat);
        painter.fillRect(8, 8, 20, 10, QColor(255, 59, 48));
        painter.fillRect(30, 20, 20, 10, Qt::white);
    }
    const QString file = test::isolatedPath(QStringLiteral("frames.gif"));
    auto encoder = GIFEncoder::create(file);
    ASSERT_TRUE(encoder);
    ASSERT_TRUE(encoder->addFrame(photo(0), 0.1));
    ASSERT_TRUE(encoder->addFrame(flat, 0.034)); // another size: scaled to the first
    ASSERT_TRUE(encoder->addFrame(photo(90), 0.5));
    // The file is completed here, before the reader opens it.
    ASSERT_TRUE(encoder->finish());

    QImageReader reader(file);
    EXPECT_EQ(reader.imageCount(), 3);
    EXPECT_EQ(reader.loopCount(), -1) << "loops for ever";
    QImage first = reader.read().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(reader.nextImageDelay(), 100); // the delay of the frame just read, in milliseconds
    // The photo has more colours than a GIF palette's 256 entries, so some error is unavoidable
    // and only its average is bounded.
    EXPECT_LT(meanError(first, photo(0)), 4.0) << "a palette made for the frame, not a fixed one";
    QImage second = reader.read().convertToFormat(QImage::Format_RGB32);
    // The second frame went in at 64 by 40 and must come back at the size of the first.
    EXPECT_EQ(second.size(), QSize(200, 120));
    // 0.034 s is 3.4 hundredths, stored as 3, which the reader reports as 30 ms.
    EXPECT_EQ(reader.nextImageDelay(), 30) << "kept in whole hundredths";
    QImage third = reader.read().convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(meanError(third, photo(90)), 4.0);
    EXPECT_EQ(reader.nextImageDelay(), 500);

    // Few colours are kept exactly.
    const QString exact = test::isolatedPath(QStringLiteral("flat.gif"));
    ASSERT_TRUE(GIFEncoder::write({flat}, 0.02, exact));
    QImageReader flatReader(exact);
    // Image equality also compares the format, hence the conversion. Three colours fit the
    // palette, so not one pixel may differ.
    EXPECT_EQ(flatReader.read().convertToFormat(QImage::Format_RGB32), flat);
    EXPECT_EQ(flatReader.imageCount(), 1);
}

TEST(GIFEncoderTest, Failures)
{
    const QString nothing = test::isolatedPath(QStringLiteral("nothing.gif"));
    // With no frames the call must fail and leave no file behind, not even an empty one.
    auto empty = GIFEncoder::write({}, 0.1, nothing);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message, QStringLiteral("No frames to write."));
    EXPECT_FALSE(QFile::exists(nothing));

    // The folder "missing" does not exist, and the encoder is expected to report that instead of
    // creating it.
    auto unwritable = GIFEncoder::write({photo(0)}, 0.1, test::isolatedPath(QStringLiteral("missing/x.gif")));
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error().message, QStringLiteral("Can’t create GIF encoder."));
}

TEST(GIFEncoderTest, FrameDelays)
{
    // The sizes must match before the loop indexes both lists; a failed ASSERT leaves only this
    // lambda. The tolerance is there because differences such as 0.2 - 0.1 are not exact in
    // binary.
    const auto near = [](const std::vector<double>& got, const std::vector<double>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1e-9) << i;
    };
    // Each delay is the gap to the next start time, and the last frame runs to the end: 0.25 - 0.2
    // = 0.05.
    near(GIFEncoder::frameDelays({0, 0.1, 0.2}, 0.25), {0.1, 0.1, 0.05});
    // The last frame starts exactly at the end, so its gap is 0 and it gets 0.02 s instead.
    near(GIFEncoder::frameDelays({0, 0.1, 0.2}, 0.2), {0.1, 0.1, 0.02});
    near(GIFEncoder::frameDelays({0, 1, 2}, 3.0), {1, 1, 1});
    EXPECT_TRUE(GIFEncoder::frameDelays({}, 1).empty());
}

} // namespace
} // namespace pelmot
