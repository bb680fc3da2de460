// ctest-labels: x11
// Runs on a private X server with two screens side by side: 1920×1080 (primary) and 1280×1024.
#include "CaptureKit/Screenshotter.h"
#include "Localization/L10n.h"
#include "support/X11TestWindow.h"

#include <QGuiApplication>
#include <QScreen>

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// Checks how an area spanning two screens is assigned to one of them, cut there and turned into
// root pixels. The plan tests feed made-up display layouts to planArea, while the last test
// captures real windows on the private server. That server is started by this initialiser, ahead
// of the test bodies, and the fixture refuses to run a test unless it came up with both screens.
const bool twoScreens = startPrivateXServer(QSize(3200, 1080), {{QRect(0, 0, 1920, 1080)}, {QRect(1920, 0, 1280, 1024)}});

const QColor red(220, 30, 40);
const QColor blue(20, 60, 200);

class ScreenshotterScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running at all.
        ASSERT_TRUE(twoScreens) << "Xvfb with two monitors did not start";
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        L10n::setLanguage(AppLanguage::en);
    }
};

} // namespace

TEST(ScreenshotterPlan, ChoosesTheDisplayAndItsPixels)
{
    const std::vector<Screenshotter::Display> sideBySide{{Rect(0, 0, 1920, 1080), 1}, {Rect(1920, 0, 1280, 1024), 1}};
    const std::vector<Screenshotter::Display> retina{{Rect(0, 0, 1000, 800), 2}};
    // As Qt lays out two 1920-pixel monitors at scale 2: each keeps its root top-left corner.
    const std::vector<Screenshotter::Display> retinaPair{{Rect(0, 0, 960, 540), 2}, {Rect(1920, 0, 960, 540), 2}};
    // A plan holds the display's index, the area in points from that display's corner, and the
    // same area in root pixels. In the last case x = 2000 is 80 points from the corner at 1920, so
    // its root pixel is 1920 + 80 × 2 = 2080.
    const struct {
        const char* name;
        std::vector<Screenshotter::Display> displays;
        Rect rect;
        Screenshotter::AreaPlan plan;
    } cases[] = {
        {"mostly on the right screen, cut at its edge", sideBySide, Rect(1800, 100, 300, 50),
         {1, Rect(0, 100, 180, 50), 1920, 100, 180, 50}},
        {"mostly on the left screen", sideBySide, Rect(1700, 100, 300, 50), {0, Rect(1700, 100, 220, 50), 1700, 100, 220, 50}},
        {"equal overlap goes to the first", sideBySide, Rect(1820, 0, 200, 10), {0, Rect(1820, 0, 100, 10), 1820, 0, 100, 10}},
        {"scale 2 snaps each edge to half points", retina, Rect(10.2, 10.4, 100.3, 50.2),
         {0, Rect(10, 10.5, 100.5, 50), 20, 21, 201, 100}},
        {"scale 2 on the second screen scales only the distance from its corner", retinaPair,
         Rect(2000, 100, 100, 50), {1, Rect(80, 100, 100, 50), 2080, 200, 200, 100}},
    };
    for (const auto& c : cases) {
        const auto plan = Screenshotter::planArea(c.rect, c.displays);
        ASSERT_TRUE(plan) << c.name;
        EXPECT_EQ(*plan, c.plan) << c.name;
    }
}

TEST(ScreenshotterPlan, RefusesAreasOffEveryDisplayOrWithoutPixels)
{
    // These tests do not use the fixture, so the language of the expected texts is set here.
    L10n::setLanguage(AppLanguage::en);
    const std::vector<Screenshotter::Display> one{{Rect(0, 0, 1920, 1080), 1}};
    EXPECT_EQ(Screenshotter::planArea(Rect(1920, 0, 10, 10), one).error().message,
              QStringLiteral("The selected area isn’t on any display."));
    EXPECT_EQ(Screenshotter::planArea(Rect(0, 0, 10, 10), {}).error().message,
              QStringLiteral("The selected area isn’t on any display."));
    // The edges 10.1 and 10.3 both round to 10, which leaves no width.
    EXPECT_EQ(Screenshotter::planArea(Rect(10.1, 0, 0.2, 10), one).error().message,
              QStringLiteral("The selected area is empty."));
}

TEST_F(ScreenshotterScreens, CutsARectangleAcrossTwoScreensAtTheOneItOverlapsMost)
{
    const auto left = ExternalTestWindow::open(QRect(1620, 100, 300, 300), red);
    const auto right = ExternalTestWindow::open(QRect(1920, 100, 300, 300), blue);
    ASSERT_TRUE(left && right);
    // The windows have to be visible on the root before anything is captured, or the picture could
    // show what was there earlier.
    ASSERT_TRUE(waitForRootPixel(QPoint(1700, 200), red) && waitForRootPixel(QPoint(2000, 200), blue));

    // Of the 300 columns from 1820, 100 lie on the left screen and 200 on the right. Only the
    // right part is kept, so even its first pixel is blue.
    const auto mostlyRight = QCoro::waitFor(Screenshotter::capture(Rect(1820, 150, 300, 100), false, {}));
    ASSERT_TRUE(mostlyRight) << mostlyRight.error().message.toStdString();
    EXPECT_EQ(mostlyRight->size(), QSize(200, 100));
    EXPECT_EQ(mostlyRight->pixelColor(0, 0), blue);
    EXPECT_EQ(mostlyRight->pixelColor(199, 99), blue);

    // Here 200 columns lie on the left and 50 on the right, so the last column kept is still red.
    const auto mostlyLeft = QCoro::waitFor(Screenshotter::capture(Rect(1720, 150, 250, 100), false, {}));
    ASSERT_TRUE(mostlyLeft);
    EXPECT_EQ(mostlyLeft->size(), QSize(200, 100));
    EXPECT_EQ(mostlyLeft->pixelColor(199, 50), red);

    // The second screen is shorter: below its bottom edge there is no display.
    const auto below = QCoro::waitFor(Screenshotter::capture(Rect(2000, 1030, 100, 40), false, {}));
    // The root is 1080 high, so rows 1030 to 1070 do exist in it. The refusal comes from the
    // display's bounds at 1024.
    ASSERT_FALSE(below);
    EXPECT_EQ(below.error().message, QStringLiteral("The selected area isn’t on any display."));
}
