// ctest-labels: unit
#include "CaptureKit/DropShadow.h"
#include "CaptureKit/ImageProcessing.h"

#include <QColorSpace>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pelmot;

namespace {

// The default format can hold transparency. Callers pass RGB32 where the input should have no
// alpha channel, as a plain opaque picture has.
QImage filled(int width, int height, QColor color, QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QImage image(width, height, format);
    image.fill(color);
    return image;
}

bool near(QColor a, QColor b, int tolerance = 2)
{
    // The tolerance is inclusive and applies to each channel on its own, alpha among them, so a
    // pixel of the right colour but the wrong opacity doesn't pass.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace

TEST(ImageProcessing, DownscaledRoundsHalvesUpAndKeepsAtLeastOnePixel)
{
    struct Case {
        int width, height;
        double factor;
        int expectedWidth, expectedHeight;
    };
    // 101 / 2 = 50.5 becomes 51 and 51 / 2 = 25.5 becomes 26. 3 / 4 = 0.75 rounds to 1 anyway, but
    // 5 / 1000 = 0.005 would round to 0 and is held at 1. A factor needn't be whole: 1920 / 1.5 =
    // 1280.
    for (const Case& c : {Case{101, 51, 2, 51, 26}, Case{3, 3, 4, 1, 1}, Case{1920, 1080, 1.5, 1280, 720},
                          Case{5, 1000, 1000, 1, 1}}) {
        const auto result = ImageProcessing::downscaled(filled(c.width, c.height, Qt::red), c.factor);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->size(), QSize(c.expectedWidth, c.expectedHeight)) << c.width << "x" << c.height << " / " << c.factor;
    }
}

TEST(ImageProcessing, DownscaledByOneOrLessIsTheSameImage)
{
    const QImage image = filled(40, 30, Qt::blue);
    // Zero and negative factors have no meaning as a divisor and count as no scaling. NaN is
    // listed because every ordering comparison with it is false, so a plain test for factor <= 1
    // would let it through.
    for (double factor : {1.0, 0.5, 0.0, -2.0, std::numeric_limits<double>::quiet_NaN()}) {
        const auto result = ImageProcessing::downscaled(image, factor);
        ASSERT_TRUE(result);
        // Equal keys mean the very same pixel data is shared, which is stricter than equal pixels:
        // a copy made for nothing would fail.
        EXPECT_EQ(result->cacheKey(), image.cacheKey()) << factor;
    }
}

TEST(ImageProcessing, DownscaledAveragesEverySourcePixel)
{
    // One-pixel black and white stripes must become an even grey, not one of the two colours.
    QImage stripes(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    // At factor 2 each result pixel covers one black and one white column, (0 + 255) / 2 ≈ 128.
    // Picking single source pixels would give 0 or 255, far outside the tolerance of 8.
    const auto result = ImageProcessing::downscaled(stripes, 2);
    ASSERT_TRUE(result);
    EXPECT_TRUE(near(result->pixelColor(16, 16), QColor(128, 128, 128), 8)) << result->pixelColor(16, 16).name().toStdString();
    EXPECT_EQ(result->colorSpace(), QColorSpace(QColorSpace::SRgb)) << "an image without a colour space counts as sRGB";
}

TEST(ImageProcessing, BorderPaintsExactlyTheOutermostRing)
{
    const QImage image = filled(10, 10, Qt::white);
    const QColor grey = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.6f);
    const auto result = ImageProcessing::withBorder(image, grey);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), image.size());
    // 0.6 of grey 0.5 over white: 0.3 + 0.4 = 0.7 of full scale.
    const QColor expected(178, 178, 178);
    // Counting changed pixels and checking the edge ones together prove the ring: if all edge
    // pixels have changed and the count is 10 × 10 − 8 × 8 = 36, no inner pixel has.
    int painted = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool edge = x == 0 || y == 0 || x == 9 || y == 9;
            const QColor pixel = result->pixelColor(x, y);
            if (pixel != QColor(Qt::white))
                ++painted;
            if (edge) {
                EXPECT_TRUE(near(pixel, expected)) << x << "," << y << " " << pixel.name().toStdString();
            }
        }
    EXPECT_EQ(painted, 36);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white)) << "the input is untouched";

    // A single row is painted once, not once for each side.
    const auto line = ImageProcessing::withBorder(filled(5, 1, Qt::white), grey);
    ASSERT_TRUE(line);
    // This pixel belongs to the top side and the bottom side at once. Painted twice it would be
    // 0.3 + 0.4 × 0.7 = 0.58 of full scale, about 148, and miss the expected 178.
    EXPECT_TRUE(near(line->pixelColor(2, 0), expected));
}

TEST(ImageProcessing, OnWallpaperCoversTheCanvasCentredAndPlacesTheWindowAtThePadding)
{
    // Quadrants of distinct colours meet at the backdrop's centre (500, 250). At scale 0.6 and
    // x = -100 that centre lands on the canvas at (200, 150).
    QImage backdrop(1000, 500, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the backdrop is handed on, so nothing is still
        // painting on it.
        QPainter painter(&backdrop);
        painter.fillRect(0, 0, 500, 250, Qt::red);
        painter.fillRect(500, 0, 500, 250, Qt::green);
        painter.fillRect(0, 250, 500, 250, Qt::blue);
        painter.fillRect(500, 250, 500, 250, Qt::yellow);
    }
    const QImage window = filled(300, 200, Qt::magenta);
    // The canvas is 300 + 2 × 50 by 200 + 2 × 50, or 400 × 300. Covering it takes the larger of
    // 400 / 1000 and 300 / 500, so the scale is 0.6, the backdrop becomes 600 × 300, and centring
    // puts its left edge at (400 − 600) / 2 = −100.
    const auto result = ImageProcessing::onWallpaper(window, backdrop, 50);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), QSize(400, 300));

    // Probes keep two pixels off the boundaries between quadrants, where scaling blends the
    // colours. The window fills (50, 50) to (349, 249), so the last four probes test its first and
    // last pixels and the ones diagonally just outside.
    struct Probe {
        int x, y;
        QColor color;
    };
    // The boundaries show above and below the window (x = 200) and beside it (y = 150).
    for (const Probe& probe : {Probe{198, 10, Qt::red}, Probe{202, 10, Qt::green}, Probe{198, 290, Qt::blue},
                               Probe{202, 290, Qt::yellow}, Probe{10, 148, Qt::red}, Probe{10, 152, Qt::blue},
                               Probe{390, 148, Qt::green}, Probe{390, 152, Qt::yellow}, Probe{0, 0, Qt::red},
                               Probe{399, 299, Qt::yellow}, Probe{50, 50, Qt::magenta}, Probe{349, 249, Qt::magenta},
                               Probe{49, 49, Qt::red}, Probe{350, 250, Qt::yellow}})
        EXPECT_TRUE(near(result->pixelColor(probe.x, probe.y), probe.color, 3))
            << probe.x << "," << probe.y << " is " << result->pixelColor(probe.x, probe.y).name().toStdString();
}

TEST(ImageProcessing, OnWallpaperShowsTheBackdropOnlyThroughTransparentPixels)
{
    QImage window = filled(20, 10, Qt::transparent, QImage::Format_ARGB32);
    {
        QPainter painter(&window);
        painter.fillRect(0, 0, 10, 10, Qt::black);
    }
    // With no padding the canvas is the window's own size. The backdrop is one flat colour, so
    // scaling it by half can't alter it and the colours below can be compared exactly.
    const auto result = ImageProcessing::onWallpaper(window, filled(40, 20, Qt::cyan), 0);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size(), QSize(20, 10));
    EXPECT_EQ(result->pixelColor(5, 5), QColor(Qt::black));
    EXPECT_EQ(result->pixelColor(15, 5), QColor(Qt::cyan));

    EXPECT_FALSE(ImageProcessing::onWallpaper(window, filled(40, 20, Qt::cyan), -5)) << "a canvas of 10 × 0";
    // Here both sides of the canvas would be negative, 20 − 40 and 10 − 40.
    EXPECT_FALSE(ImageProcessing::onWallpaper(window, filled(40, 20, Qt::cyan), -20));
}

TEST(ImageProcessing, AWindowCastsASoftShadowDownwardInAMarginThatGrowsWithTheScale)
{
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        // The window measures 200 points at either scale, so 200 pixels at 1 and 400 at 2.
        const int side = int(200 * scale);
        const auto result = ImageProcessing::withShadow(filled(side, side, Qt::blue, QImage::Format_RGB32), scale);
        ASSERT_TRUE(result);
        const QMargins margins = DropShadow::margins(scale);
        // The cast loses nothing because the scales in this loop are whole numbers.
        EXPECT_EQ(margins, DropShadow::margins(1) * int(scale)) << "the margin is in points";
        EXPECT_GT(margins.bottom(), margins.top()) << "the light falls from above";
        EXPECT_EQ(margins.left(), margins.right());
        ASSERT_EQ(result->size(), QSize(side, side).grownBy(margins));
        const QRect window(QPoint(margins.left(), margins.top()), QSize(side, side));
        // The comparison is exact because the shadow belongs under the window: even its corner
        // pixels keep their colour.
        EXPECT_EQ(result->pixelColor(window.topLeft()), QColor(Qt::blue));
        EXPECT_EQ(result->pixelColor(window.bottomRight()), QColor(Qt::blue));

        const auto alpha = [&](int x, int y) { return result->pixelColor(x, y).alpha(); };
        // The middle column is far from the window's left and right edges, so going down it shows
        // the vertical fade alone.
        const int x = window.center().x();
        // Fading out from the window's edge to nothing at the canvas' edge, in both directions.
        EXPECT_EQ(alpha(x, 0), 0);
        EXPECT_EQ(alpha(x, result->height() - 1), 0);
        EXPECT_EQ(alpha(0, window.center().y()), 0);
        EXPECT_EQ(alpha(0, 0), 0);
        // The bottom of a QRect is its last row, not the one after it, so the margin starts at
        // bottom() + 1. Each row may be as dark as the one above it but no darker.
        for (int y = window.bottom() + 1; y + 1 < result->height(); ++y)
            ASSERT_GE(alpha(x, y), alpha(x, y + 1)) << "row " << y;
        EXPECT_GT(alpha(x, window.bottom() + 1), 60);
        EXPECT_LT(alpha(x, window.bottom() + 1), 140) << "a shadow, not a black band";
        // Cast downward: darker the same distance below the window than above it, and reaching
        // further down; the sides are alike.
        for (const int d : {1, margins.top() / 2}) {
            EXPECT_GT(alpha(x, window.bottom() + d), alpha(x, window.top() - d)) << d;
            EXPECT_EQ(alpha(window.left() - d, window.center().y()), alpha(window.right() + d, window.center().y()));
        }
        // The same distance above the window is row 0 of the canvas, found fully clear earlier,
        // while below it some shadow must remain.
        EXPECT_GT(alpha(x, window.bottom() + margins.top()), 0);
        // Black only: what shows through the margin is darkened, never tinted.
        const QColor shade = result->pixelColor(x, window.bottom() + 4);
        // No channel can be negative, so a sum of 0 means all three are 0.
        EXPECT_EQ(shade.red() + shade.green() + shade.blue(), 0);
    }
}

TEST(ImageProcessing, ARoundedWindowsClearCornersLetTheShadowThroughAndTheWallpaperTakesIt)
{
    // A window whose top-right corner is see-through, as a rounded one shows.
    QImage window = filled(100, 80, Qt::red);
    {
        QPainter painter(&window);
        // Painting a transparent colour in the default mode would change nothing. Source mode
        // replaces the pixels, which is what clears the corner.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(90, 0, 10, 10, Qt::transparent);
    }
    const auto shadowed = ImageProcessing::withShadow(window, 1);
    ASSERT_TRUE(shadowed);
    const QMargins margins = DropShadow::margins(1);
    // This is the window's outermost corner pixel, moved by the margins to where it lies in the
    // shadowed image.
    const QPoint corner = QPoint(99, 0) + QPoint(margins.left(), margins.top());
    EXPECT_GT(shadowed->pixelColor(corner).alpha(), 0) << "the shadow shows through the corner";
    EXPECT_LT(shadowed->pixelColor(corner).alpha(), 128) << "the corner casts little of it";

    // The padding goes around the shadowed image, margins included, so the window itself lies 48
    // pixels plus its margin from the canvas' edge.
    const auto placed = ImageProcessing::onWallpaper(*shadowed, filled(40, 20, Qt::white, QImage::Format_RGB32), 48);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->size(), shadowed->size().grownBy(QMargins(48, 48, 48, 48)));
    // Halfway along the window's width of 100, and two rows past row 80, the first one below it,
    // where the shadow is strong.
    const QPoint below(48 + margins.left() + 50, 48 + margins.top() + 80 + 2);
    const QColor onWallpaper = placed->pixelColor(below);
    EXPECT_EQ(onWallpaper.alpha(), 255);
    EXPECT_LT(onWallpaper.red(), 200) << "the shadow falls on the wallpaper";
    // Equal red and blue mean the white has only been darkened: a tint taken from the red window
    // would set them apart.
    EXPECT_EQ(onWallpaper.red(), onWallpaper.blue());
    EXPECT_EQ(placed->pixelColor(1, 1), QColor(Qt::white)) << "and fades out on it";
}

TEST(ImageProcessing, ConversionToSRGBMovesColoursIntoSRGB)
{
    QImage wide = filled(8, 8, QColor(0, 200, 0), QImage::Format_RGB32);
    // Setting the colour space only tags the image. The stored 0, 200, 0 stays as it is and now
    // means a Display P3 green, so the conversion has something to change.
    wide.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const auto result = ImageProcessing::convertedToSRGB(wide);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->colorSpace(), QColorSpace(QColorSpace::SRgb));
    EXPECT_EQ(result->size(), wide.size());
    // A wider gamut's green is more saturated than sRGB can show: red goes negative and clips.
    const QColor converted = result->pixelColor(3, 3);
    EXPECT_EQ(converted.red(), 0);
    EXPECT_GT(converted.green(), 200);

    const QImage plain = filled(8, 8, QColor(10, 20, 30), QImage::Format_RGB32);
    EXPECT_EQ(ImageProcessing::convertedToSRGB(plain)->pixelColor(4, 4), QColor(10, 20, 30))
        << "pixels without a colour space are taken as sRGB";
}
