// ctest-labels: x11
// On the test desktop and its window manager, which, as the common desktops do, stacks a focused
// full-screen window above the windows it keeps "above": the panels that float over the user's
// work must still show.
#include "Platform/FloatingWindows.h"
#include "Quillmark/Capture/Countdown.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QApplication>
#include <QPainter>
#include <QProcess>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

const QColor green(40, 170, 70);
const QColor magenta(220, 30, 200);

void xdotool(const QStringList& arguments) { QProcess::execute(QStringLiteral("xdotool"), arguments); }

void click(QPoint p)
{
    xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"),
             QStringLiteral("1")});
}

class SolidPanel final : public QWidget {
public:
    explicit SolidPanel(QColor color) : m_color(color) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QColor m_color;
};

class FloatingPanelsX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        application = ExternalTestWindow::open(QRect(100, 100, 600, 400), green);
        ASSERT_TRUE(application);
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(application->windowID())});
        ASSERT_TRUE(application->requestFullScreen());
        ASSERT_TRUE(waitForRootPixel(QPoint(1800, 1000), green)) << "the application fills the screen";
    }

    // Clicks the application, which the window manager then raises and focuses as it sees fit.
    void useTheApplication()
    {
        click(QPoint(1700, 900));
        waitUntil([] { return false; }, std::chrono::milliseconds(300));
    }

    std::unique_ptr<ExternalTestWindow> application;
};

} // namespace

TEST_F(FloatingPanelsX11Test, CardsPinsAndScrollingPanelsStandAboveAFocusedFullScreenApplication)
{
    for (const bool focusable : {false, true}) {
        SCOPED_TRACE(focusable ? "a pin" : "a card");
        SolidPanel panel(magenta);
        platform::FloatingWindows::configure(panel, focusable);
        panel.setGeometry(800, 500, 200, 120);
        panel.show();
        EXPECT_TRUE(waitForRootPixel(QPoint(900, 560), magenta));
        useTheApplication();
        EXPECT_EQ(rootPixel(QPoint(900, 560)), magenta) << "still above once the application has been used";
        EXPECT_FALSE(panel.isActiveWindow());
        click(QPoint(900, 560));
        EXPECT_EQ(waitUntil([&] { return panel.isActiveWindow(); }, std::chrono::milliseconds(1500)), focusable)
            << "only a pin takes the keyboard, when clicked";
    }
}

TEST_F(FloatingPanelsX11Test, TheCountdownStandsAboveAFocusedFullScreenApplication)
{
    CountdownPanel panel(3);
    panel.setGeometry(860, 440, 200, 200);
    panel.show();
    EXPECT_TRUE(waitUntil([] { return rootPixel(QPoint(960, 540)) != green; }));
    useTheApplication();
    EXPECT_NE(rootPixel(QPoint(960, 540)), green);
}
