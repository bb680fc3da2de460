// ctest-labels: gui
#include "Quillmark/Selection/OverlayWindow.h"
#include "Quillmark/Selection/SelectionController.h"

#include <gtest/gtest.h>

using namespace pelmot;
using Purpose = SelectionPurpose;

// Checks where the selection toolbar goes, first as arithmetic and then on live overlays. The
// first test gives toolbarFrame a table of selections in desktop points, y growing upwards, and
// expects a frame local to the overlay's screen, or nothing when that screen does not hold the
// selection's centre. The second runs a SelectionController over two faked screens and looks at
// the toolbar widgets of its overlays, whose Qt geometry counts y downwards.
TEST(OverlayWindow, ToolbarPlacement)
{
    const Rect screen(0, 0, 1920, 1080);
    const Rect rightScreen(1920, 0, 1920, 1080);
    // Under a selection at y 500 the bar lands at 500 - 14 - 48 = 438. Inside a recording it needs
    // 12 points on each side, so 500 + 24 = 524 wide fits and 523 does not. When the bar is wider
    // than the screen the right margin wins over the left: 1920 - 8 - 2000 = -88.
    const Size bar{500, 48};
    const struct {
        const char* what;
        Purpose purpose;
        Rect selection;
        Rect overlay;
        Size fitting;
        std::optional<Rect> expected;
    } cases[] = {
        {"under the selection", Purpose::allInOne, Rect(700, 500, 400, 300), screen, bar, Rect(650, 438, 500, 48)},
        {"centre on the other screen", Purpose::allInOne, Rect(1800, 100, 400, 300), screen, bar, std::nullopt},
        {"centre on the border belongs to the right", Purpose::allInOne, Rect(1820, 500, 200, 100), screen, bar,
         std::nullopt},
        {"the right screen takes it", Purpose::allInOne, Rect(1820, 500, 200, 100), rightScreen, bar,
         Rect(8, 438, 500, 48)},
        {"recording with room: centred inside", Purpose::recording, Rect(100, 100, 524, 72), screen, bar,
         Rect(112, 112, 500, 48)},
        {"recording a point short: under", Purpose::recording, Rect(100, 100, 523, 72), screen, bar,
         Rect(111.5, 38, 500, 48)},
        {"touching the bottom: above", Purpose::screenshot, Rect(500, 0, 400, 300), screen, bar, Rect(450, 314, 500, 48)},
        {"whole screen: inside", Purpose::screenshot, screen, screen, bar, Rect(710, 14, 500, 48)},
        {"left edge keeps 8", Purpose::allInOne, Rect(0, 500, 100, 100), screen, bar, Rect(8, 438, 500, 48)},
        {"right edge keeps 8", Purpose::allInOne, Rect(1850, 500, 70, 100), screen, bar, Rect(1412, 438, 500, 48)},
        {"wider than the screen", Purpose::allInOne, Rect(900, 500, 100, 100), screen, Size{2000, 48},
         Rect(-88, 438, 2000, 48)},
        {"scrolling bar at least 280 wide", Purpose::scrolling, Rect(500, 500, 100, 100), screen, Size{300, 40},
         Rect(410, 446, 280, 40)},
        {"scrolling bar spans a wide selection", Purpose::scrolling, Rect(500, 500, 600, 100), screen, Size{300, 40},
         Rect(500, 446, 600, 40)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OverlayWindow::toolbarFrame(c.purpose, true, c.selection, c.overlay, c.fitting), c.expected) << c.what;
    EXPECT_EQ(OverlayWindow::toolbarFrame(Purpose::allInOne, false, Rect(700, 500, 400, 300), screen, bar), std::nullopt)
        << "only while adjusting";
    EXPECT_EQ(OverlayWindow::toolbarFrame(Purpose::allInOne, true, std::nullopt, screen, bar), std::nullopt);
}

TEST(OverlayWindow, ToolbarByPurposeShownOnlyOnTheScreenOfTheSelection)
{
    SelectionEnvironment environment;
    // The selection lies wholly on the first screen, so the second overlay has a toolbar that must
    // stay hidden.
    environment.screens = {Rect(0, 0, 800, 600), Rect(800, 0, 800, 600)};
    for (const Purpose purpose : {Purpose::screenshot, Purpose::allInOne, Purpose::text}) {
        OverlayOptions options;
        options.initialArea = Rect(100, 300, 200, 100);
        SelectionController controller(purpose, false, options, environment);
        auto task = controller.run();
        const auto overlays = controller.overlays();
        ASSERT_EQ(overlays.size(), 2u);
        if (purpose == Purpose::text) {
            EXPECT_EQ(overlays[0]->toolbar(), nullptr);
        } else {
            ASSERT_NE(overlays[0]->toolbar(), nullptr);
            EXPECT_TRUE(overlays[0]->toolbar()->isVisible()) << int(purpose);
            EXPECT_FALSE(overlays[1]->toolbar()->isVisible());
            // The bar goes under the selection: its top 14 points below the rectangle's bottom.
            EXPECT_EQ(overlays[0]->toolbar()->geometry().top(), 600 - 300 + 14);
        }
        // Ends the run without a selection before the controller goes out of scope and the next
        // purpose starts its own.
        controller.finish(std::nullopt);
    }
}
