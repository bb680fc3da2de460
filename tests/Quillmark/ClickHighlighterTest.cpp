// ctest-labels: gui
#include "Quillmark/Recording/ClickHighlighter.h"
#include "Quillmark/Recording/ClickRingWindow.h"

#include "Platform/CoordinateSpace.h"
#include "Platform/Screens.h"
#include "support/FakeInputMonitor.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// Checks the rings drawn around mouse presses, from their colours and painted pixels to their
// window shape and lifetime. The painting test draws single rings off screen, centred at (40, 40),
// and samples the outline at radius 22, while the shape test asks for regions centred on the
// origin. The other tests build a highlighter on a fake input monitor; those that press send Qt
// coordinates through it and watch the ring count of the first screen's window. Rings expire
// through the event loop, so it has to run while a test waits for them.
QImage ringImage(const QColor& color, bool right)
{
    QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(40, 40);
    ClickRingWindow::paintRing(painter, color, right, 1.0, 1.0, ClickRingWindow::Look::translucent);
    return image;
}

// How many of the points on the ring's outline are drawn.
int outlinePointsDrawn(const QImage& image)
{
    int drawn = 0;
    // Takes one sample per degree. A circle of radius 22 is only about 138 pixels round, so
    // neighbouring samples often meet the same pixel; the result is a share of 360, not a count of
    // pixels.
    for (int step = 0; step < 360; ++step) {
        const double angle = step * std::numbers::pi / 180;
        const QPoint p(int(std::lround(40 + 22 * std::cos(angle))), int(std::lround(40 + 22 * std::sin(angle))));
        // The limit of 200 leaves out faint edge pixels and also the fill, whose alpha is about 89
        // at most.
        drawn += qAlpha(image.pixel(p)) > 200 ? 1 : 0;
    }
    return drawn;
}

// Desktop points are y-up from the primary screen's bottom and Qt's are y-down from its top, so
// the conversion needs that screen's height.
QPointF qtPoint(Point p) { return toQtPoint(p, platform::Screens::primaryHeight()); }

} // namespace

TEST(ClickHighlighter, ColoursFollowTheSetting)
{
    FakeInputMonitor monitor;
    const struct {
        ClickHighlightColor setting;
        QColor color;
    } cases[] = {
        {ClickHighlightColor::yellow, QColor::fromRgbF(1.0f, 0.8f, 0.0f)},
        {ClickHighlightColor::red, QColor::fromRgbF(1.0f, 0.23f, 0.19f)},
        {ClickHighlightColor::blue, QColor::fromRgbF(0.0f, 0.48f, 1.0f)},
        {ClickHighlightColor::green, QColor::fromRgbF(0.2f, 0.78f, 0.35f)},
        {ClickHighlightColor::purple, QColor::fromRgbF(0.69f, 0.32f, 0.87f)},
        {ClickHighlightColor::white, QColor::fromRgbF(1.0f, 1.0f, 1.0f)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClickHighlighter(c.setting, monitor).color(), c.color);
}

TEST(ClickHighlighter, ALeftRingIsFilledMoreThanARightOneWhoseOutlineIsDashed)
{
    const QColor yellow = QColor::fromRgbF(1.0f, 0.8f, 0.0f);
    const QImage left = ringImage(yellow, false);
    const QImage right = ringImage(yellow, true);

    // The centre is far from the outline and shows the fill alone: an opacity of 0.35 gives an
    // alpha of about 89 and 0.15 about 38, with 2 allowed for rounding.
    EXPECT_NEAR(qAlpha(left.pixel(40, 40)), 0.35 * 255, 2);
    EXPECT_NEAR(qAlpha(right.pixel(40, 40)), 0.15 * 255, 2);
    const QColor centre = QColor::fromRgba(left.pixel(40, 40));
    EXPECT_GT(centre.red(), centre.blue()) << "the fill has the ring's colour";

    // Sampling on the pixel grid catches an edge pixel of the solid outline now and then.
    EXPECT_GE(outlinePointsDrawn(left), 350) << "a left ring's outline is solid";
    const int dashed = outlinePointsDrawn(right);
    // Dashes of 6 and gaps of 4 leave about 60% of the outline drawn.
    EXPECT_GT(dashed, 160);
    // 60% of 360 samples is 216. The limits on both sides leave room for how the dashes fall on
    // the pixel grid, yet exclude a solid outline.
    EXPECT_LT(dashed, 290);
}

TEST(ClickHighlighter, WithoutACompositorARingIsItsBareOutline)
{
    using Look = ClickRingWindow::Look;
    // The region is centred on the ring, so (0, 0) is its middle and (22, 0) a point on the
    // outline.
    const QRegion filled = ClickRingWindow::ringShape(false, 1.0, Look::translucent);
    const QRegion outline = ClickRingWindow::ringShape(false, 1.0, Look::outline);
    const QRegion dashed = ClickRingWindow::ringShape(true, 1.0, Look::outline);
    EXPECT_TRUE(filled.contains(QPoint(0, 0)));
    EXPECT_FALSE(outline.contains(QPoint(0, 0))) << "the desktop shows through the middle";
    EXPECT_TRUE(outline.contains(QPoint(22, 0)));
    EXPECT_TRUE(outline.contains(QPoint(0, -22)));
    EXPECT_FALSE(outline.contains(QPoint(27, 0)));
    // The outline's centre line is 44 across, so a limit of 52 leaves up to 4 on each side for the
    // width of the stroke.
    EXPECT_LT(dashed.boundingRect().width(), 52);
    // The gaps of a dashed outline are no part of the window either.
    int covered = 0;
    for (int step = 0; step < 360; ++step) {
        const double angle = step * std::numbers::pi / 180;
        covered += dashed.contains(QPoint(int(std::lround(22 * std::cos(angle))), int(std::lround(22 * std::sin(angle))))) ? 1 : 0;
    }
    EXPECT_GT(covered, 160);
    EXPECT_LT(covered, 290);
    // Scaling a diameter of 44 by 1.2 adds nearly 9, so a gain of more than 6 shows growth beyond
    // rounding.
    EXPECT_GT(ClickRingWindow::ringShape(false, 1.2, Look::outline).boundingRect().width(),
              ClickRingWindow::ringShape(false, 1.0, Look::outline).boundingRect().width() + 6)
        << "the outline grows with the ring";
}

TEST(ClickHighlighter, EachPressDrawsOneRingAtThePointerOnItsScreenForItsOwnLifetime)
{
    FakeInputMonitor monitor;
    ClickHighlighter highlighter(ClickHighlightColor::yellow, monitor);
    const auto screens = platform::Screens::all();
    ASSERT_EQ(highlighter.windows().size(), screens.size());
    ASSERT_EQ(highlighter.windowIDs().size(), screens.size());
    ClickRingWindow& window = *highlighter.windows().front();
    EXPECT_FALSE(window.isVisible()) << "no ring, nothing on screen";

    const Rect frame = screens.front().frame;
    // Started before the first press, so the measured time cannot come out shorter than the ring's
    // life.
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    monitor.press({qtPoint({frame.minX() + 100, frame.minY() + 50}), false});
    monitor.press({qtPoint({frame.minX() + 100, frame.minY() + 50}), true});
    EXPECT_EQ(window.ringCount(), 2) << "rings do not replace each other";
    EXPECT_TRUE(window.isVisible());
    // The press is 100 to the right of the frame's lower left corner and 50 above it. In the
    // window's y-down coordinates that is height - 50, or row 1030 on a screen 1080 high.
    const QPoint local(100, int(frame.height()) - 50);
    // The mask limits what the window shows. Both rings share one centre, so its bounds should be
    // no wider than a single ring.
    const QRect shown = window.mask().boundingRect();
    EXPECT_LE((shown.center() - local).manhattanLength(), 2) << "the window shows the rings at the click";
    EXPECT_LT(shown.width(), 60) << "and nothing else";

    monitor.press({qtPoint({frame.maxX() + 500, frame.maxY() + 500}), false});
    EXPECT_EQ(window.ringCount(), 2) << "a press on no screen draws nothing";

    ASSERT_TRUE(waitUntil([&] { return window.ringCount() == 0; }));
    // The 20 ms allow for timers that fire slightly early.
    EXPECT_GE(sinceFirst.elapsed(), ClickHighlighter::lifetimeMilliseconds - 20);
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }));
}

TEST(ClickHighlighter, ARingLivesItsWholeLifetimeOnTheScreenHoweverLateItGetsThere)
{
    FakeInputMonitor monitor;
    ClickHighlighter highlighter(ClickHighlightColor::yellow, monitor);
    ClickRingWindow& window = *highlighter.windows().front();
    const Rect frame = platform::Screens::all().front().frame;
    monitor.press({qtPoint({frame.minX() + 100, frame.minY() + 50}), false});
    // A busy machine: the window is neither shown nor drawn for longer than a ring lives.
    QThread::msleep(ClickHighlighter::lifetimeMilliseconds + 100);
    // No events ran during the sleep, so the ring could not be painted. A lifetime counted from
    // the press would already be over, and the wait below would end almost at once.
    QElapsedTimer sinceFree;
    sinceFree.start();
    ASSERT_TRUE(waitUntil([&] { return window.ringCount() == 0; }));
    EXPECT_GE(sinceFree.elapsed(), ClickHighlighter::lifetimeMilliseconds - 20)
        << "the ring's time starts when it is drawn, not when the press was";
}

TEST(ClickHighlighter, AfterCloseThereAreNoWindowsAndPressesDrawNothing)
{
    FakeInputMonitor monitor;
    ClickHighlighter highlighter(ClickHighlightColor::red, monitor);
    highlighter.close();
    EXPECT_TRUE(highlighter.windowIDs().empty());
    // Closing also has to end the registration with the input monitor, or later presses would
    // still reach the highlighter.
    EXPECT_EQ(monitor.monitorCount(), 0);
    // Closing twice must do no harm, and the press after it must not bring a window back.
    highlighter.close();
    monitor.press({QPointF(10, 10), false});
    EXPECT_TRUE(highlighter.windows().empty());
}
