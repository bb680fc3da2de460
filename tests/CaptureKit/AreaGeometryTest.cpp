// ctest-labels: unit
#include "CaptureKit/AreaGeometry.h"
#include "CaptureKit/AreaPreset.h"

#include <gtest/gtest.h>

#include <QSet>

#include <vector>

using namespace pelmot;

namespace {

// Pins down the arithmetic that turns a preset, either an exact size or a ratio, into a rectangle
// on a screen. Applying a preset keeps the old rectangle's centre, rounds to whole units and then
// clamps to the bounds. Matching asks the reverse question, and placing restores a remembered
// rectangle to one of several screens.
TEST(AreaGeometryTest, PresetListsAndTitles)
{
    EXPECT_EQ(AreaPreset::sizes[3].title(), QStringLiteral("1920 \u00D7 1080"));
    EXPECT_EQ(AreaPreset::aspects[0].title(), "16:9");
    EXPECT_NE(AreaPreset::size(16, 9), AreaPreset::aspect(16, 9));
    // Equality and hashing must both tell a size from a ratio with the same numbers, so three
    // entries leave two.
    EXPECT_EQ((QSet<AreaPreset>{AreaPreset::size(16, 9), AreaPreset::aspect(16, 9), AreaPreset::size(16, 9)}).size(), 2);
}

TEST(AreaGeometryTest, FitShrinksOneSideToTheRatio)
{
    EXPECT_EQ(AreaGeometry::fit(16.0 / 9, Size{400, 400}), (Size{400, 225}));
    EXPECT_EQ(AreaGeometry::fit(1, Size{300, 200}), (Size{200, 200}));
    // A zero ratio or an empty side gives nothing to fit to, so the size comes back unchanged.
    EXPECT_EQ(AreaGeometry::fit(0, Size{300, 200}), (Size{300, 200}));
    EXPECT_EQ(AreaGeometry::fit(1, Size{300, 0}), (Size{300, 0}));
}

TEST(AreaGeometryTest, ClampKeepsTheRectangleInsideTheBounds)
{
    EXPECT_EQ(AreaGeometry::clamp(Rect(-50, 10, 100, 100), Rect(0, 0, 80, 60)), Rect(0, 0, 80, 60));
    EXPECT_EQ(AreaGeometry::clamp(Rect(10, 10, 20, 20), Rect(0, 0, 80, 60)), Rect(10, 10, 20, 20));
    // The size is kept and the origin moves: 70 + 20 passes 80, so x becomes 60.
    EXPECT_EQ(AreaGeometry::clamp(Rect(70, 50, 20, 20), Rect(0, 0, 80, 60)), Rect(60, 40, 20, 20));
}

TEST(AreaGeometryTest, ApplyCentresRoundsAndClamps)
{
    const Rect screen(0, 0, 1440, 900);
    const Rect large(-10000, -10000, 20000, 20000);
    // The centre (250, 200) would put the origin at (-70, -40), which clamping moves to (0, 0).
    EXPECT_EQ(AreaPreset::size(640, 480).apply(Rect(100, 100, 300, 200), screen), Rect(0, 0, 640, 480));
    EXPECT_EQ(AreaPreset::size(1920, 1080).apply(Rect(0, 0, 100, 100), Rect(0, 0, 1280, 800)), Rect(0, 0, 1280, 800));
    EXPECT_EQ(AreaPreset::aspect(16, 9).apply(Rect(0, 0, 400, 400), large), Rect(0, 88, 400, 225))
        << "origin y 87.5 rounds away from zero";
    EXPECT_EQ(AreaPreset::aspect(16, 9).apply(Rect(50, 50, 0, 0), large).size, (Size{1, 1}));
}

TEST(AreaGeometryTest, MatchesBySizeOrRatio)
{
    EXPECT_TRUE(AreaPreset::size(640, 480).matches(Rect(0, 0, 639.6, 480.4)));
    EXPECT_FALSE(AreaPreset::size(640, 480).matches(Rect(0, 0, 639.4, 480)));
    // At width 1000 the exact height is 562.5, so 562 passes and 570 does not.
    EXPECT_TRUE(AreaPreset::aspect(16, 9).matches(Rect(0, 0, 1000, 562)));
    EXPECT_FALSE(AreaPreset::aspect(16, 9).matches(Rect(0, 0, 1000, 570)));
    EXPECT_FALSE(AreaPreset::aspect(1, 1).matches(Rect(0, 0, 0, 0)));
    EXPECT_FALSE(AreaPreset::size(640, 480).matches(Rect(0, 0, 1e300, 480)));
}

TEST(AreaGeometryTest, PlacePutsARememberedRectangleBackOnItsScreen)
{
    const std::vector<Rect> screens{Rect(0, 0, 100, 100), Rect(100, 0, 100, 100)};
    EXPECT_EQ(AreaGeometry::place(Rect(10, 10, 50, 50), screens), Rect(10, 10, 50, 50));
    // Each screen holds a 50 by 50 part, and at full screen width the rectangle can only start at
    // x 0.
    EXPECT_EQ(AreaGeometry::place(Rect(50, 10, 100, 50), screens), Rect(0, 10, 100, 50)) << "tie: first screen";
    EXPECT_EQ(AreaGeometry::place(Rect(150, 80, 40, 40), screens), Rect(150, 60, 40, 40));
    EXPECT_EQ(AreaGeometry::place(Rect(10, 10, 0.5, 50), screens), std::nullopt);
    EXPECT_EQ(AreaGeometry::place(Rect(500, 10, 50, 50), screens), std::nullopt);
}

} // namespace
