// ctest-labels: x11
#include "Quillmark/Recording/ClickHighlighter.h"
#include "Quillmark/Recording/DimView.h"
#include "Quillmark/Recording/KeystrokeOverlay.h"
#include "Quillmark/Recording/KeystrokeView.h"
#include "Quillmark/Recording/RecorderControlsView.h"

#include "Platform/CoordinateSpace.h"
#include "support/CountingRecordingSession.h"
#include "support/KeyboardTesting.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// Two screens side by side, the second one shorter, and no window manager or compositing manager:
// whatever is see-through in our windows must really be no part of them, or the recording (a
// grab of the whole screen) would show it as black.
const bool twoScreens =
    startPrivateXServer(QSize(3200, 1080), {{QRect(0, 0, 1920, 1080)}, {QRect(1920, 0, 1280, 1024)}});

const QColor desktop(200, 200, 200);

bool isDesktop(QColor color) { return color == desktop; }
bool isDark(QColor color) { return color.red() < 100 && color.green() < 100 && color.blue() < 100; }

// The recorded area, 800 × 500 points on the primary screen: in root pixels x 200…1000, y 380…880.
const Rect area(200, 200, 800, 500);
QRect rootArea() { return toQtRect(area, 1080).toRect(); }

QImage grab(const QRect& rect)
{
    QImage image;
    auto grabber = RootGrabber::connect();
    if (!grabber || !grabber->grabInto(rect, image))
        return {};
    return image;
}

int countPixels(const QImage& image, const std::function<bool(QColor)>& test)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += test(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

} // namespace

class RecordingOverlays : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(twoScreens);
        m_background = ExternalTestWindow::open(QRect(0, 0, 3200, 1080), desktop);
        ASSERT_TRUE(m_background);
        ASSERT_TRUE(waitForRootPixel(QPoint(600, 600), desktop));
    }

    std::unique_ptr<ExternalTestWindow> m_background;
};

TEST_F(RecordingOverlays, DimmingDarkensEverythingButTheArea)
{
    auto dims = DimView::showDim(area);
    ASSERT_EQ(dims.size(), 2u);
    EXPECT_TRUE(waitForRootPixel(QPoint(100, 100), Qt::black)) << "outside the area on the primary screen";
    EXPECT_TRUE(waitForRootPixel(QPoint(2500, 500), Qt::black)) << "the screen the area does not touch";
    EXPECT_TRUE(isDesktop(rootPixel(QPoint(600, 600)))) << "inside the area";
    EXPECT_TRUE(isDesktop(rootPixel(rootArea().topLeft())));
    EXPECT_TRUE(isDesktop(rootPixel(rootArea().bottomRight())));
    EXPECT_TRUE(isDark(rootPixel(rootArea().topLeft() - QPoint(1, 1))));
    EXPECT_TRUE(isDark(rootPixel(rootArea().bottomRight() + QPoint(1, 1))));

    dims.clear();
    EXPECT_TRUE(waitForRootPixel(QPoint(100, 100), desktop)) << "no dimming left after the recording";
}

TEST_F(RecordingOverlays, AWholeScreenAreaLeavesThatScreenClear)
{
    auto dims = DimView::showDim(Rect(0, 0, 1920, 1080));
    ASSERT_EQ(dims.size(), 2u);
    EXPECT_FALSE(dims[0]->isVisible());
    EXPECT_TRUE(waitForRootPixel(QPoint(2500, 500), Qt::black));
    EXPECT_TRUE(isDesktop(rootPixel(QPoint(100, 100))));
    EXPECT_TRUE(isDesktop(rootPixel(QPoint(1919, 1079))));
}

TEST_F(RecordingOverlays, RingsAndKeysShowInTheAreaAndTheControlsStayOutsideIt)
{
    CountingRecordingSession session(false);
    ClickHighlighter clicks(ClickHighlightColor::yellow);
    KeystrokeOverlay keys(area);
    auto controls = RecorderControlsView::showControls(session, area);
    ASSERT_EQ(clicks.windowIDs().size(), 2u);
    ASSERT_TRUE(waitUntil([&] { return controls->isVisible(); }));
    EXPECT_FALSE(controls->frameGeometry().intersects(rootArea())) << "the controls are never recorded";
    EXPECT_TRUE(isDesktop(rootPixel(QPoint(600, 500)))) << "nothing of ours covers the area yet";

    ASSERT_TRUE(xdotool({"mousemove", "600", "500", "click", "1"}));
    const QRect aroundClick(570, 470, 60, 60);
    const auto isYellow = [](QColor c) { return c.red() > 200 && c.green() > 150 && c.blue() < 80; };
    EXPECT_TRUE(waitUntil([&] { return countPixels(grab(aroundClick), isYellow) > 10; })) << "a yellow ring at the click";
    EXPECT_TRUE(waitUntil([&] { return countPixels(grab(aroundClick), isDesktop) == 3600; })) << "and gone after it";

    ASSERT_TRUE(xdotool({"key", "super+c"}));
    ASSERT_TRUE(waitUntil([&] { return keys.model().text() == QStringLiteral("⌘C"); }));
    const QRect panel = toQtRect(KeystrokeOverlay::panelFrame(area), 1080).toRect();
    EXPECT_TRUE(rootArea().contains(panel));
    EXPECT_TRUE(waitUntil([&] {
        const QImage picture = grab(panel);
        return countPixels(picture, [](QColor c) { return c.lightness() > 230 && c != desktop; }) > 20
            && countPixels(picture, isDark) > 200;
    })) << "white key text on a dark label in the recorded area";
    EXPECT_TRUE(isDesktop(rootPixel(panel.topLeft()))) << "the panel shows only its label";

    keys.close();
    clicks.close();
    controls->close();
    EXPECT_TRUE(waitUntil([&] { return countPixels(grab(panel), isDesktop) == panel.width() * panel.height(); }));
}
