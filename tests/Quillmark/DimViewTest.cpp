// ctest-labels: gui
#include "Quillmark/Recording/DimView.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace pelmot;

TEST(DimView, TheHoleIsTheAreaSeenFromEachScreensOwnCorner)
{
    const struct {
        const char* what;
        Rect area;
        Rect screen;
        QRectF hole;
    } cases[] = {
        {"inside the primary screen", Rect(100, 200, 300, 400), Rect(0, 0, 1920, 1080), QRectF(100, 480, 300, 400)},
        {"the whole screen", Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080)},
        {"straddling, on the right screen", Rect(1800, 100, 300, 200), Rect(1920, 0, 1280, 1024),
         QRectF(-120, 724, 300, 200)},
        {"a screen left of and below the primary one", Rect(-1000, -500, 400, 300), Rect(-1280, -1024, 1280, 1024),
         QRectF(280, 200, 400, 300)},
        {"a screen the area does not touch", Rect(100, 100, 50, 50), Rect(1920, 0, 1280, 1024),
         QRectF(-1820, 874, 50, 50)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DimView::holeIn(c.area, c.screen), c.hole) << c.what;
}

TEST(DimView, DarkensAllButTheHoleAndShowsNothingWhenTheHoleCoversIt)
{
    DimView view(Rect(0, 0, 400, 300));
    view.setHole(QRectF(100, 50, 200, 100));
    ASSERT_TRUE(view.isVisible());
    const QImage picture = view.grab().toImage();
    EXPECT_NEAR(qAlpha(picture.pixel(10, 10)), 0.55 * 255, 1);
    EXPECT_EQ(qAlpha(picture.pixel(150, 100)), 0);
    EXPECT_TRUE(view.mask().contains(QPoint(99, 100)));
    EXPECT_FALSE(view.mask().contains(QPoint(100, 100))) << "the window has no part over the area";
    EXPECT_FALSE(view.mask().contains(QPoint(299, 149)));

    view.setHole(QRectF(-10, -10, 420, 320));
    EXPECT_FALSE(view.isVisible()) << "a display the area covers is not darkened at all";
}
