// ctest-labels: gui
#include "Quillmark/Recording/DimView.h"

#include <QImage>

#include <gtest/gtest.h>

#include <vector>

using namespace pelmot;

// Checks how DimView::around splits a screen into the rectangles to darken around an area, and
// that the view paints its whole window evenly.
TEST(DimView, ThePiecesCoverTheScreenButTheAreaRoundedOutwards)
{
    const Rect primary(0, 0, 1920, 1080);
    const struct {
        const char* what;
        Rect area;
        Rect screen;
        // Compared in order: above the area, below it, left, right, with empty pieces left out. y
        // grows upwards. An area from 100.5 to 399.5 is widened to 100 to 400, and one from 1800
        // to 2100 is first cut to the screen starting at 1920.
        std::vector<Rect> pieces;
    } cases[] = {
        {"inside the screen", Rect(100, 200, 300, 400), primary,
         {Rect(0, 600, 1920, 480), Rect(0, 0, 1920, 200), Rect(0, 200, 100, 400), Rect(400, 200, 1520, 400)}},
        {"between pixels", Rect(100.5, 200.5, 299, 399), primary,
         {Rect(0, 600, 1920, 480), Rect(0, 0, 1920, 200), Rect(0, 200, 100, 400), Rect(400, 200, 1520, 400)}},
        {"at the screen's bottom left corner", Rect(0, 0, 300, 400), primary,
         {Rect(0, 400, 1920, 680), Rect(300, 0, 1620, 400)}},
        {"the whole screen", primary, primary, {}},
        {"straddling, on the right screen", Rect(1800, 100, 300, 200), Rect(1920, 0, 1280, 1024),
         {Rect(1920, 300, 1280, 724), Rect(1920, 0, 1280, 100), Rect(2100, 100, 1100, 200)}},
        {"a screen the area does not touch", Rect(100, 100, 50, 50), Rect(1920, 0, 1280, 1024),
         {Rect(1920, 0, 1280, 1024)}},
        {"a screen it only touches", Rect(1800, 100, 120, 50), Rect(1920, 0, 1280, 1024), {Rect(1920, 0, 1280, 1024)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DimView::around(c.area, c.screen), c.pieces) << c.what;
}

TEST(DimView, DarkensItsWholeWindow)
{
    DimView view(Rect(0, 0, 400, 300));
    const QImage picture = view.grab().toImage();
    // 0.55 × 255 is 140.25, so an alpha of 140 or 141 passes.
    EXPECT_NEAR(qAlpha(picture.pixel(10, 10)), 0.55 * 255, 1);
    EXPECT_NEAR(qAlpha(picture.pixel(399, 299)), 0.55 * 255, 1);
}
