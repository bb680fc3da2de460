// ctest-labels: media
#include "RecordingKit/VideoFirstFrame.h"

#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"

#include <QColor>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace pelmot {
namespace {

// Which side of the picture the red half lies on: the stored picture is red above and blue below.
QString redSide(const QImage& image)
{
    // These sums weigh each pixel's offset from the centre by how much redder than blue it is, so
    // red pulls towards its own side and blue pushes away from the opposite one. With red above
    // and blue below, both halves add negative amounts to y, while the left and right columns all
    // but cancel in x.
    double x = 0, y = 0;
    for (int row = 0; row < image.height(); ++row) {
        for (int column = 0; column < image.width(); ++column) {
            const QColor colour = image.pixelColor(column, row);
            const double redness = colour.redF() - colour.blueF();
            x += redness * (column - image.width() / 2.0);
            y += redness * (row - image.height() / 2.0);
        }
    }
    // The larger sum names the axis the colours are split along and its sign names the side. Rows
    // count downwards, so a positive y means bottom. A picture with no red or blue leaves both
    // sums at zero and comes out as "top".
    if (std::abs(x) > std::abs(y))
        return x > 0 ? QStringLiteral("right") : QStringLiteral("left");
    return y > 0 ? QStringLiteral("bottom") : QStringLiteral("top");
}

TEST(VideoFirstFrameTest, ThePictureIsTurnedAsPlayersShowIt)
{
    // The tag's angle turns the picture counter-clockwise, as ffmpeg's own player shows it.
    const struct {
        int rotate;
        // The size alone can't tell 0 from 180 or 90 from 270, so each case also names the side
        // where red must land.
        QSize size;
        const char* red;
    } cases[] = {
        {0, {160, 90}, "top"},
        {90, {90, 160}, "left"},
        {180, {160, 90}, "bottom"},
        {270, {90, 160}, "right"},
    };
    for (const auto& c : cases) {
        const QString turned = test::isolatedPath(QStringLiteral("turned-%1.mp4").arg(c.rotate));
        ASSERT_TRUE(test::makeTurnedClip(turned, c.rotate, 0.5));
        const auto thumbnail = videoFirstFrame(turned, QSize(160, 160));
        // The checks below dereference the thumbnail, so a missing one has to end the test here.
        ASSERT_TRUE(thumbnail) << c.rotate;
        EXPECT_EQ(thumbnail->size(), c.size) << c.rotate;
        EXPECT_EQ(redSide(*thumbnail), QLatin1String(c.red)) << c.rotate;
    }
}

// A file that names its matrix is read with it; one that names none is read as players read it,
// as BT.709 when it is of high definition and as BT.601 when smaller.
TEST(VideoFirstFrameTest, ColoursAreReadWithTheMatrixTheFileWasEncodedWith)
{
    // Both tagged clips are small, so the BT.709 one would be read as BT.601 if its tag were
    // ignored and the size decided. The untagged pair puts one clip on each side of the size rule.
    const struct {
        const char* matrix;
        bool tagged;
        const char* size;
    } encodings[] = {
        {"bt709", true, "64x48"},
        {"smpte170m", true, "64x48"},
        {"bt709", false, "1280x720"},
        {"smpte170m", false, "640x480"},
    };
    for (const auto& encoding : encodings) {
        // Saturated colours show a wrong matrix, whereas a grey would look the same under either
        // one.
        for (const QColor source : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
            const QString name = QStringLiteral("%1-%2-%3.mp4")
                                     .arg(QLatin1String(encoding.matrix), encoding.tagged ? "tagged" : "untagged",
                                          source.name().mid(1));
            const QString file = test::isolatedPath(name);
            QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                  QStringLiteral("color=c=%1:s=%2:r=10:d=0.2").arg(source.name(), QLatin1String(encoding.size)),
                                  QStringLiteral("-vf"),
                                  QStringLiteral("scale=out_color_matrix=%1:out_range=tv,format=yuv420p").arg(QLatin1String(encoding.matrix)),
                                  QStringLiteral("-c:v"), QStringLiteral("libx264")};
            // The filter above converts the samples with the chosen matrix in both cases; only the
            // tagged clips also say so in the stream.
            if (encoding.tagged)
                arguments << QStringLiteral("-colorspace") << QLatin1String(encoding.matrix) << QStringLiteral("-color_range")
                          << QStringLiteral("tv");
            ASSERT_TRUE(test::makeMedia(arguments << file)) << name.toStdString();
            const auto picture = videoFirstFrame(file, QSize(64, 64));
            ASSERT_TRUE(picture) << name.toStdString();
            const QColor read = picture->pixelColor(picture->width() / 2, picture->height() / 2);
            const int difference = std::max({std::abs(read.red() - source.red()), std::abs(read.green() - source.green()),
                                             std::abs(read.blue() - source.blue())});
            // The margin allows for rounding and lossy encoding, yet catches the wrong matrix:
            // BT.709 red read as BT.601 comes back with a red near 233 instead of 255, which is 22
            // off.
            EXPECT_LE(difference, 6) << name.toStdString() << " was read as " << read.name().toStdString();
        }
    }
}

} // namespace
} // namespace pelmot
