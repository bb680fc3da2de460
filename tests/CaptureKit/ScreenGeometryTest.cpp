// ctest-labels: unit
#include "CaptureKit/ScreenGeometry.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pelmot;
using namespace pelmot::ScreenGeometry;

namespace {

// Pins down the rectangle arithmetic between AppKit, Quartz and device pixels, with plain values
// in and out and no screen needed. Flipping swaps a bottom-left origin for a top-left one, using
// the primary screen's height: y becomes 900 - 0 - 50 = 850, and the same formula leads back. The
// other tests cover choosing a screen by overlap, two ways of rounding to pixels, and even sizes.
TEST(ScreenGeometryTest, FlipBetweenSpaces)
{
    EXPECT_EQ(quartzRect(Rect(0, 0, 100, 50), 900), Rect(0, 850, 100, 50));
    EXPECT_EQ(appKitRect(Rect(0, 850, 100, 50), 900), Rect(0, 0, 100, 50));
    EXPECT_EQ(quartzRect(Rect(0, 1000, 100, 200), 900), Rect(0, -300, 100, 200)) << "screen above the primary";
    EXPECT_EQ(quartzRect(Rect(100, 0, -100, 50), 900), Rect(0, 850, 100, 50)) << "negative width standardised";
    EXPECT_EQ(appKitRect(quartzRect(Rect(5, 7, -3, -2), 600), 600), Rect(2, 5, 3, 2));
}

TEST(ScreenGeometryTest, BestMatchTakesTheLargestOverlapFirstOnTies)
{
    const std::vector<Rect> frames{Rect(0, 0, 100, 100), Rect(100, 0, 100, 100), Rect(0, 100, 200, 100)};
    EXPECT_EQ(bestMatch(Rect(10, 10, 10, 10), {}), std::nullopt);
    EXPECT_EQ(bestMatch(Rect(50, 10, 100, 10), frames), 0u) << "equal areas: the first frame";
    EXPECT_EQ(bestMatch(Rect(60, 10, 100, 10), frames), 1u);
    // The overlap is 20 by 20 with the first frame and 20 by 40 with the third.
    EXPECT_EQ(bestMatch(Rect(50, 80, 20, 60), frames), 2u);
    EXPECT_EQ(bestMatch(Rect(200, 0, 10, 10), frames), std::nullopt) << "touching an edge does not count";
    EXPECT_EQ(bestMatch(Rect(500, 500, 10, 10), frames), std::nullopt);
}

TEST(ScreenGeometryTest, SnappingClipsThenRoundsEachEdge)
{
    const Rect bounds(0, 0, 100, 100);
    // At scale 2 the left edge 10.2 is pixel 20.4, rounded to 20, and the right edge 30.3 is 60.6,
    // rounded to 61. That gives 10 to 30.5.
    EXPECT_EQ(snapped(Rect(10.2, 10.2, 20.1, 20.1), 2, bounds), Rect(10.0, 10.0, 20.5, 20.5));
    EXPECT_EQ(snapped(Rect(-20, 5, 50, 10), 1, bounds), Rect(0, 5, 30, 10));
    EXPECT_EQ(snapped(Rect(10.1, 10, 0.2, 10), 1, bounds), std::nullopt) << "both edges move to 10";
    // A scale of 0 gives no result here, whereas pixelAligned takes it as 1.
    EXPECT_EQ(snapped(Rect(10, 10, 10, 10), 0, bounds), std::nullopt);
    EXPECT_EQ(snapped(Rect(200, 200, 10, 10), 1, bounds), std::nullopt);
}

TEST(ScreenGeometryTest, PixelAlignmentGrowsToWholeDevicePixelsOfTheScreen)
{
    const Rect primary(0, 0, 1280, 720);
    const Rect second(1920, 0, 1280, 720);
    // The 1.5 case needs a tolerance: its bottom edge lies at pixel 199.9999998, which a bare
    // floor would turn into 199 instead of 200.
    const struct {
        const char* name;
        Rect rect;
        Rect screen;
        double scale;
        // The edges expected, in pixels from the screen's corner: left, bottom, right, top.
        double left, bottom, right, top;
    } cases[] = {
        {"at 1 it is integral", Rect(10.2, 10.7, 20.1, 5.1), primary, 1, 10, 10, 31, 16},
        {"at 2 a half point is a pixel", Rect(150.5, 100.25, 200, 100), primary, 2, 301, 200, 701, 401},
        {"at 1.5 a drag of 400 by 300 pixels, a hair off their edges", Rect(200.0000001, 133.3333332, 266.6666664, 200),
         primary, 1.5, 300, 200, 700, 500},
        {"on a second screen from its own corner", Rect(1930.1, 0.2, 10, 10), second, 1.5, 15, 0, 31, 16},
        {"no scale counts as 1", Rect(1.5, 1.5, 1, 1), primary, 0, 1, 1, 3, 3},
    };
    for (const auto& c : cases) {
        const Rect r = pixelAligned(c.rect, c.screen, c.scale);
        const double s = c.scale > 0 ? c.scale : 1;
        // Compared in pixels and with a margin, because points at scale 1.5 are often thirds that
        // a double cannot hold exactly.
        EXPECT_NEAR((r.minX() - c.screen.minX()) * s, c.left, 1e-9) << c.name;
        EXPECT_NEAR((r.minY() - c.screen.minY()) * s, c.bottom, 1e-9) << c.name;
        EXPECT_NEAR((r.maxX() - c.screen.minX()) * s, c.right, 1e-9) << c.name;
        EXPECT_NEAR((r.maxY() - c.screen.minY()) * s, c.top, 1e-9) << c.name;
    }
}

TEST(ScreenGeometryTest, EvenPixelSizesAndSpans)
{
    EXPECT_EQ(evenPixelSize(Size{100.7, 3}, 1), (PixelSize{100, 2}));
    // 1.5 points at scale 2 are 3 pixels, rounded down to 2. Two is also the least size, even for
    // an empty area.
    EXPECT_EQ(evenPixelSize(Size{1.5, 1.5}, 2), (PixelSize{2, 2}));
    EXPECT_EQ(evenPixelSize(Size{0, 0}, 1), (PixelSize{2, 2}));
    EXPECT_EQ(evenPixelSize(Size{5, 4}, 1), (PixelSize{4, 4}));
    EXPECT_EQ(rect(Point{30, 40}, Point{10, 5}), Rect(10, 5, 20, 35));
}

} // namespace
