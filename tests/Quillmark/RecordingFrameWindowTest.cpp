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
    const QRect frame = toQtRect(Rect(197, 297, 106, 56), platform::Screens::primaryHeight()).toRect();
    const auto windows = RecordingFrameWindow::showFrame(area);
    ASSERT_EQ(windows.size(), 4u);
    QRegion shape;
    QRegion covered;
    for (const auto& window : windows) {
        EXPECT_TRUE(window->windowFlags() & Qt::WindowTransparentForInput);
        // No window of the frame spans the area, so no shade a compositing manager casts around a
        // window falls over the area as a whole.
        EXPECT_FALSE(window->geometry().intersects(frame.adjusted(3, 3, -3, -3))) << "no window lies over the area";
        EXPECT_FALSE(covered.intersects(window->geometry())) << "the sides do not overlap";
        covered += window->geometry();
        shape += window->mask().translated(window->geometry().topLeft() - frame.topLeft());
    }
    EXPECT_EQ(covered, QRegion(frame).subtracted(QRegion(frame.adjusted(3, 3, -3, -3)))) << "together, the whole border";

    // The frame is nothing but its dashes: 2 points wide, 1 point off the outer edge, so that
    // neither the area nor the frame's outer edge is covered.
    EXPECT_EQ(shape, RecordingFrameWindow::dashes(QSize(106, 56)));
    const QRegion outerEdge = QRegion(0, 0, 106, 56).subtracted(QRegion(1, 1, 104, 54));
    EXPECT_FALSE(shape.intersects(outerEdge));
    EXPECT_EQ(shape.intersected(QRect(1, 1, 10, 2)), QRegion(1, 1, 6, 2)) << "6 points of dash from the corner, then 4 of gap";
}

TEST(RecordingFrameWindow, DashesRunRoundTheWindowSixOnFourOff)
{
    const QRegion shape = RecordingFrameWindow::dashes(QSize(106, 56));
    // Each side from its corner on, the pattern going on from the side before: 104 points along
    // the top and bottom, 54 down the sides. The corners, where two sides meet, are left out.
    const auto expectSide = [&](QPoint corner, QPoint step, int offset, int length) {
        for (int i = 2; i < length - 2; ++i) {
            const QPoint p = corner + step * i;
            ASSERT_EQ(shape.contains(p), (offset + i) % 10 < 6) << "at " << p.x() << "," << p.y();
            // Both pixels of the line's width.
            const QPoint inward = QPoint(-step.y(), step.x());
            ASSERT_EQ(shape.contains(p + inward), shape.contains(p));
        }
    };
    expectSide(QPoint(1, 1), QPoint(1, 0), 0, 104);
    expectSide(QPoint(104, 1), QPoint(0, 1), 104, 54);
    expectSide(QPoint(104, 54), QPoint(-1, 0), 158, 104);
    expectSide(QPoint(1, 54), QPoint(0, -1), 262, 54);
}
