// ctest-labels: x11
// Runs on a private Xorg server whose monitors are moved, plugged in and resized while it runs.
#include "Platform/CoordinateSpace.h"
#include "Platform/Screens.h"
#include "Quillmark/QuickAccess/HoverTrackingView.h"
#include "Quillmark/QuickAccess/PinController.h"
#include "Quillmark/QuickAccess/PinnedWindow.h"
#include "Quillmark/QuickAccess/QuickAccessController.h"
#include "Quillmark/Selection/Backdrop.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QCursor>
#include <QImage>
#include <QTemporaryDir>

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// Checks that cards, pins and screen grabs follow the monitors as these are moved, added, resized
// and removed. The X server is started once, while the statics are initialised, and the tests
// share it along with whatever layout the last one left. Each test therefore sets its own layout
// through arranged(), which returns when the application's list of screens equals the one asked
// for or the wait runs out. Expected positions are written in root pixels, counted from the top
// left, and converted where the application's own coordinates are needed.
const bool started = startPrivateXorg({{QRect(0, 0, 1920, 1080)}});

// The screens as the application places windows on them, in root pixels.
std::vector<QRect> screensNow()
{
    // The application's y axis runs upwards, so the height of the primary screen is needed to turn
    // each frame into Qt's coordinates.
    std::vector<QRect> frames;
    for (const platform::Screen& screen : platform::Screens::all())
        frames.push_back(toQtRect(screen.frame, platform::Screens::primaryHeight()).toRect());
    return frames;
}

std::vector<QRect> geometries(const std::vector<TestMonitor>& monitors)
{
    std::vector<QRect> frames;
    for (const TestMonitor& monitor : monitors)
        frames.push_back(monitor.geometry);
    return frames;
}

// Arranges the monitors and waits until the application has seen the change.
::testing::AssertionResult arranged(const std::vector<TestMonitor>& monitors)
{
    if (!arrangeMonitors(monitors))
        return ::testing::AssertionFailure() << "xrandr refused the layout";
    // The lists are compared in order as well as by geometry, so a layout has to name its monitors
    // as the application lists its screens, here with the primary first.
    if (waitUntil([&] { return screensNow() == geometries(monitors); }))
        return ::testing::AssertionSuccess();
    // The screens are read afresh for the message, so it shows the state after the wait ran out.
    auto failure = ::testing::AssertionFailure() << "the application sees";
    for (const QRect& frame : screensNow())
        failure << " " << frame.width() << "x" << frame.height() << "+" << frame.x() << "+" << frame.y();
    return failure;
}

class MonitorLayout : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on without its
    // server.
    void SetUp() override { ASSERT_TRUE(started) << "the private Xorg server did not start"; }
};

} // namespace

TEST_F(MonitorLayout, CardsSitInTheBottomCornerOfTheScreenUnderThePointer)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("shot.png"));
    QImage(120, 80, QImage::Format_RGB32).save(path);
    const CaptureMedia media(QUrl::fromLocalFile(path), QDateTime::currentDateTime());

    // In the first two layouts the primary does not start at the root origin, and in the first and
    // third the other monitor lies wholly above or below it. Code that took the origin for the
    // primary's corner would misplace the card.
    const struct {
        const char* name;
        std::vector<TestMonitor> monitors;
    } layouts[] = {
        {"primary below a larger monitor", {{QRect(320, 1440, 1920, 1080)}, {QRect(0, 0, 2560, 1440)}}},
        {"primary right of a taller monitor, lower down", {{QRect(1920, 360, 1920, 1080)}, {QRect(0, 0, 1920, 1440)}}},
        {"primary above another", {{QRect(0, 0, 1920, 1080)}, {QRect(0, 1080, 1280, 1024)}}},
    };
    for (const auto& layout : layouts) {
        ASSERT_TRUE(arranged(layout.monitors)) << layout.name;
        for (const TestMonitor& monitor : layout.monitors) {
            // The pointer is moved before the controller shows the card, because its position
            // decides which screen the card goes to.
            QCursor::setPos(monitor.geometry.center());
            QuickAccessController controller;
            controller.settings = [&] {
                CaptureSettings settings(QUrl::fromLocalFile(folder.path()));
                // With auto-close on, the card could vanish while its position is still being
                // awaited.
                settings.quickAccessAutoClose = false;
                return settings;
            };
            controller.show(media);
            ASSERT_EQ(controller.panels().size(), 1);
            const HoverTrackingView& card = *controller.panels().front();
            const QRect& screen = monitor.geometry;
            // Full opacity is part of the condition, so a card that is still appearing does not
            // count. QRect::right() is x + width - 1 on both sides, which leaves exactly the
            // margin between them: for the screen at x 320, 1920 wide, it is 2239, and the card
            // must end at 2239 - edgeMargin.
            EXPECT_TRUE(waitUntil([&] {
                const QRect g = card.geometry();
                return card.windowOpacity() == 1 && g.right() == screen.right() - QuickAccessController::edgeMargin
                    && g.bottom() == screen.bottom() - QuickAccessController::bottomMargin;
            })) << layout.name << ", screen at " << screen.x() << "," << screen.y() << ": card at "
                << card.geometry().x() << "," << card.geometry().y();
        }
    }
}

TEST_F(MonitorLayout, AMonitorPluggedInOrResizedWhileRunningIsCapturedWhole)
{
    const QColor red(220, 30, 40), blue(20, 60, 200);
    ASSERT_TRUE(arranged({{QRect(0, 0, 1920, 1080)}}));
    // The grabs have seen the first layout before it changes.
    ASSERT_EQ(QCoro::waitFor(Backdrop::captureAll({})).size(), 1u);

    ASSERT_TRUE(arranged({{QRect(0, 0, 1920, 1080)}, {QRect(1920, 0, 1280, 1024)}}));
    const auto onAdded = ExternalTestWindow::open(QRect(2000, 900, 100, 100), red);
    // The other client's window may be open before it is painted, so the test waits for its colour
    // on the root before grabbing.
    ASSERT_TRUE(onAdded && waitForRootPixel(QPoint(2050, 950), red));
    auto backdrops = QCoro::waitFor(Backdrop::captureAll({}));
    ASSERT_EQ(backdrops.size(), 2u);
    EXPECT_EQ(backdrops[1].image.size(), QSize(1280, 1024));
    // The image starts at its monitor's own corner: root pixel (2050, 950) less the origin (1920,
    // 0) is (130, 950).
    EXPECT_EQ(backdrops[1].image.pixelColor(130, 950), red);

    ASSERT_TRUE(arranged({{QRect(0, 0, 2560, 1440)}, {QRect(2560, 0, 1280, 1024)}}));
    // Row 1350 lies below the first monitor's former height of 1080, so an image of the old size
    // could not hold the pixel checked below.
    const auto belowTheOldEdge = ExternalTestWindow::open(QRect(100, 1300, 100, 100), blue);
    ASSERT_TRUE(belowTheOldEdge && waitForRootPixel(QPoint(150, 1350), blue));
    backdrops = QCoro::waitFor(Backdrop::captureAll({}));
    ASSERT_EQ(backdrops.size(), 2u);
    EXPECT_EQ(backdrops[0].image.size(), QSize(2560, 1440));
    EXPECT_EQ(backdrops[0].image.pixelColor(150, 1350), blue);
}

// A monitor unplugged takes the pin on it along, and the primary shrinking leaves the card set to
// stay on it beyond its new edge; both come back onto the nearest screen, while a pin still on a
// screen stays put.
TEST_F(MonitorLayout, PinsAndCardsLeftOnNoScreenComeBackOntoTheNearest)
{
    ASSERT_TRUE(arranged({{QRect(0, 0, 1920, 1080)}, {QRect(1920, 0, 1280, 1024)}}));
    const auto global = [](QPoint pixel) { return fromQtPoint(QPointF(pixel), platform::Screens::primaryHeight()); };
    PinController pins;
    // The point is the pin's centre. Around (2560, 512), the middle of the second monitor, a 300
    // by 200 pin starts at (2410, 412). When only a 1280 by 1024 screen is left, it has to move to
    // x 980, which is 1280 - 300, and can keep y 412.
    ASSERT_TRUE(pins.pin(QImage(300, 200, QImage::Format_RGB32), true, true, false, global(QPoint(2560, 512))));
    // This pin covers x 350 to 649 and y 300 to 499, which is inside the primary both before and
    // after it shrinks.
    ASSERT_TRUE(pins.pin(QImage(300, 200, QImage::Format_RGB32), true, true, false, global(QPoint(500, 400))));
    PinnedWindow& stranded = *pins.windows().front();
    PinnedWindow& kept = *pins.windows().back();
    ASSERT_TRUE(waitUntil([&] { return stranded.isVisible() && kept.isVisible(); }));
    const QRect keptAt = kept.geometry();

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("shot.png"));
    QImage(120, 80, QImage::Format_RGB32).save(path);
    QuickAccessController cards;
    cards.settings = [&] {
        CaptureSettings settings(QUrl::fromLocalFile(folder.path()));
        settings.quickAccessAutoClose = false;
        settings.quickAccessScreen = QuickAccessScreen::main;
        return settings;
    };
    cards.show(CaptureMedia(QUrl::fromLocalFile(path), QDateTime::currentDateTime()));
    const HoverTrackingView& card = *cards.panels().front();
    const auto inCorner = [&](const QRect& screen) {
        const QRect g = card.geometry();
        return card.windowOpacity() == 1 && g.right() == screen.right() - QuickAccessController::edgeMargin
            && g.bottom() == screen.bottom() - QuickAccessController::bottomMargin;
    };
    // The card must first settle in the corner of the large screen; otherwise the check after the
    // change would not show that it moved.
    ASSERT_TRUE(waitUntil([&] { return inCorner(QRect(0, 0, 1920, 1080)); }));

    const QRect left(0, 0, 1280, 1024);
    // One change does both things: the second monitor goes, and the primary shrinks from 1920x1080
    // to 1280x1024.
    ASSERT_TRUE(arranged({{left}}));
    EXPECT_TRUE(waitUntil([&] { return inCorner(left); })) << "card at " << card.geometry().x() << "," << card.geometry().y();
    // Moved the least way: against the right edge, at the height it had.
    EXPECT_TRUE(waitUntil([&] { return stranded.geometry() == QRect(980, 412, 300, 200); }))
        << "pin at " << stranded.geometry().x() << "," << stranded.geometry().y();
    EXPECT_TRUE(stranded.isVisible());
    // Compared only after the other pin has moved, when the controller has already dealt with the
    // new layout.
    EXPECT_EQ(kept.geometry(), keptAt);
}
