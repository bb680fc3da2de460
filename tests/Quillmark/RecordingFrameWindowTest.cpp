// ctest-labels: gui
#include "Platform/CoordinateSpace.h"
#include "Platform/Screens.h"
#include "Quillmark/Recording/RecordingFrameWindow.h"

#include <gtest/gtest.h>

using namespace pelmot;

TEST(RecordingFrameWindow, DashesLieOutsideTheAreaAndLetClicksThrough)
{
    const Rect area(200, 300, 100, 50);
    EXPECT_EQ(RecordingFrameWindow::frameFor(area), Rect(197, 297, 106, 56));
    RecordingFrameWindow window(area);
    EXPECT_EQ(QRectF(window.geometry()), toQtRect(Rect(197, 297, 106, 56), platform::Screens::primaryHeight()));
    EXPECT_TRUE(window.windowFlags() & Qt::WindowTransparentForInput);

    const QImage picture = window.grab().toImage();
    // The 2-point line covers 0.5 to 2.5 points outside the area: the first recorded pixel and the
    // window's outer half point stay clear.
    EXPECT_EQ(picture.pixelColor(3, 3 + 20).alpha(), 0) << "the area itself";
    EXPECT_EQ(picture.pixelColor(0, 3).alpha(), 0) << "the outer edge";
    EXPECT_GT(picture.pixelColor(1, 3).alpha() + picture.pixelColor(2, 3).alpha(), 0) << "a dash starts at the corner";

    EXPECT_FALSE(window.mask().contains(QPoint(3, 3))) << "no part of the window lies over the area";
    EXPECT_FALSE(window.mask().contains(QPoint(102, 52)));
    EXPECT_TRUE(window.mask().contains(QPoint(2, 30)));
    EXPECT_TRUE(window.mask().contains(QPoint(105, 55)));
}
