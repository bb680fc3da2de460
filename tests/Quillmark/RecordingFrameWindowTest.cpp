// ctest-labels: gui
#include "Quillmark/Recording/RecordingFrameWindow.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelmot;

namespace {

QRegion allDashes(const std::vector<RecordingFrameWindow::Side>& sides)
{
    QRegion dashes;
    for (const auto& side : sides)
        dashes += side.dashes;
    return dashes;
}

} // namespace

TEST(RecordingFrameWindow, TheSidesSurroundThePixelsRecordedAtEveryScaleAndOrigin)
{
    const struct {
        double scale;
        int border;
        // The line's band, in pixels outside the recorded ones: 0.5 to 2.5 points, rounded inwards.
        int lineFrom;
        int lineTo;
    } scales[] = {{1, 3, 0, 2}, {1.5, 4, 0, 3}, {2, 6, 1, 5}};
    for (const auto& s : scales) {
        for (const QRect recorded : {QRect(1200, 300, 600, 400), QRect(1201, 301, 600, 400), QRect(1201, 300, 601, 401)}) {
            SCOPED_TRACE(testing::Message() << "at " << s.scale << " from " << recorded.x() << "," << recorded.y() << " "
                                            << recorded.width() << "×" << recorded.height());
            const auto sides = RecordingFrameWindow::sides(recorded, s.scale);
            ASSERT_EQ(sides.size(), 4u);
            QRegion covered;
            for (const auto& side : sides) {
                // No side spans the area either, so no shade a compositing manager casts around a
                // window falls over the area as a whole.
                EXPECT_FALSE(side.geometry.intersects(recorded)) << "no window lies over the recorded pixels";
                EXPECT_FALSE(covered.intersects(side.geometry)) << "the sides do not overlap";
                EXPECT_TRUE(QRegion(side.geometry).contains(side.dashes.boundingRect()));
                covered += side.geometry;
            }
            const QRect frame = recorded.adjusted(-s.border, -s.border, s.border, s.border);
            EXPECT_EQ(covered, QRegion(frame).subtracted(recorded)) << "together, the whole border";
            const QRect lineOuter = recorded.adjusted(-s.lineTo, -s.lineTo, s.lineTo, s.lineTo);
            const QRect lineInner = recorded.adjusted(-s.lineFrom, -s.lineFrom, s.lineFrom, s.lineFrom);
            const QRegion band = QRegion(lineOuter).subtracted(lineInner);
            const QRegion dashes = allDashes(sides);
            EXPECT_EQ(dashes.subtracted(band), QRegion()) << "the dashes keep to the line's band";
            EXPECT_TRUE(dashes.contains(lineOuter.topLeft())) << "the line starts at its corner";
        }
    }
}

TEST(RecordingFrameWindow, DashesRunRoundTheAreaSixPointsOnFourOff)
{
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        // Around 100 × 50 points the frame is 106 × 56 points, and the line runs 1 pixel inside its
        // outer edge, 2 points wide.
        const int s = int(scale);
        const QRect recorded(3 * s, 3 * s, 100 * s, 50 * s);
        const QRegion shape = allDashes(RecordingFrameWindow::sides(recorded, scale));
        const int inset = 1;
        const int width = 2 * s;
        const int across = 106 * s - 2 * inset;
        const int down = 56 * s - 2 * inset;
        // Each side from its corner on, the pattern going on from the side before. The corners,
        // where two sides meet, are left out.
        const auto expectSide = [&](QPoint corner, QPoint step, int offset, int length) {
            for (int i = width; i < length - width; ++i) {
                const QPoint p = corner + step * i;
                ASSERT_EQ(shape.contains(p), (offset + i) % (10 * s) < 6 * s) << "at " << p.x() << "," << p.y();
                // Every pixel of the line's width.
                const QPoint inward = QPoint(-step.y(), step.x());
                for (int w = 1; w < width; ++w)
                    ASSERT_EQ(shape.contains(p + inward * w), shape.contains(p));
            }
        };
        const int right = inset + across - 1;
        const int bottom = inset + down - 1;
        expectSide(QPoint(inset, inset), QPoint(1, 0), 0, across);
        expectSide(QPoint(right, inset), QPoint(0, 1), across, down);
        expectSide(QPoint(right, bottom), QPoint(-1, 0), across + down, across);
        expectSide(QPoint(inset, bottom), QPoint(0, -1), 2 * across + down, down);
    }
}

TEST(RecordingFrameWindow, ClicksPassThroughEverySide)
{
    const auto windows = RecordingFrameWindow::showFrame(Rect(200, 300, 100, 50));
    ASSERT_EQ(windows.size(), 4u);
    for (const auto& window : windows)
        EXPECT_TRUE(window->windowFlags() & Qt::WindowTransparentForInput);
}
