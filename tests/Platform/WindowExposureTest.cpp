// ctest-labels: x11
// A private display without a window manager or a compositing manager: the server itself tells a
// window when a part of it needs drawing again, and a window of no background keeps whatever
// covered it until it is drawn.
#include "Platform/WindowExposure.h"

#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QPainter>
#include <QRasterWindow>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

const bool ownDisplay = startPrivateXServer(QSize(800, 600), {{QRect(0, 0, 800, 600)}});

// One colour, and a count of the times it was asked to put its pixels on the screen.
class CountingWindow final : public QRasterWindow {
public:
    explicit CountingWindow(QColor color) : m_color(color) { setFlags(Qt::FramelessWindowHint); }
    int exposures = 0;

protected:
    bool event(QEvent* event) override
    {
        // Qt sends one with every exposure it is told of, the first showing's included.
        if (event->type() == QEvent::Paint)
            ++exposures;
        return QRasterWindow::event(event);
    }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), m_color); }

private:
    QColor m_color;
};

void settle() { waitUntil([] { return false; }, std::chrono::milliseconds(300)); }

TEST(WindowExposure, AShowingDrawsOnceAndWhatCoveredTheWindowStillHasItDrawnAgain)
{
    ASSERT_TRUE(ownDisplay);
    const QColor orange(230, 130, 30);
    CountingWindow window(orange);
    window.setGeometry(QRect(100, 100, 300, 200));
    window.create();
    platform::WindowExposure::paintOncePerShow(window);

    window.show();
    ASSERT_TRUE(waitForRootPixel(QPoint(250, 200), orange));
    settle();
    EXPECT_EQ(window.exposures, 1) << "the map's own exposure is not drawn a second time";

    const QColor green(40, 170, 70);
    auto cover = ExternalTestWindow::open(QRect(200, 150, 100, 100), green);
    ASSERT_TRUE(cover);
    ASSERT_TRUE(waitForRootPixel(QPoint(250, 200), green));
    cover->close();
    EXPECT_TRUE(waitForRootPixel(QPoint(250, 200), orange)) << "an exposure that something else caused is drawn";
    EXPECT_EQ(window.exposures, 2);

    window.hide();
    settle();
    window.show();
    ASSERT_TRUE(waitForRootPixel(QPoint(250, 200), orange));
    settle();
    EXPECT_EQ(window.exposures, 3) << "once for every showing";
}

} // namespace
