// ctest-labels: x11
// Runs on a private X server with two 1920 × 1080 monitors side by side, the left one primary, at
// the desktop's 192 dots per inch: Qt counts two device pixels to a point. A hand drags and the
// windows stand in root pixels, as the server measures them; every picture keeps each pixel.
#include "CaptureHistory/CaptureHistoryStore.h"
#include "Platform/Defaults.h"
#include "Platform/Screens.h"
#include "Quillmark/Capture/CaptureCoordinator.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Capture/RememberedAreas.h"
#include "Quillmark/QuickAccess/HoverTrackingView.h"
#include "Quillmark/QuickAccess/QuickAccessController.h"
#include "Quillmark/Selection/OverlayWindow.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "support/OverlaysOnScreen.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace pelmot;
using namespace pelmot::test;

namespace {

const QRect leftMonitor(0, 0, 1920, 1080);
const QRect rightMonitor(1920, 0, 1920, 1080);

// The resource Qt reads its scale from is set before this program's application starts.
const bool doubleDensity = startPrivateXServer(QSize(3840, 1080), {{leftMonitor}, {rightMonitor}})
    && std::system("echo 'Xft.dpi: 192' | xrdb -merge") == 0;

void xdotool(const QStringList& arguments) { QProcess::execute(QStringLiteral("xdotool"), arguments); }

QStringList moveTo(QPoint p) { return {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())}; }

// Presses at `from` and releases at `to`, in root pixels, as a hand would.
void drag(QPoint from, QPoint to)
{
    xdotool(moveTo(from) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} + moveTo((from + to) / 2)
            + moveTo(to) + QStringList{QStringLiteral("mouseup"), QStringLiteral("1")});
}

// Two captures in one second share a name, and the second gets a number after the suffix.
bool isRetinaName(const QString& path)
{
    return QRegularExpression(QStringLiteral("@2x( \\(\\d+\\))?$")).match(QFileInfo(path).completeBaseName()).hasMatch();
}

// Where the server has a window of ours, in root pixels.
QRect rootFrame(const QWidget* window) { return window ? rootArea(uint32_t(window->winId())) : QRect(); }

class HiDpiCaptureX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(doubleDensity);
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
        auto& defaults = platform::Defaults::standard();
        defaults.remove(QString::fromLatin1(RememberedAreas::lastAreaKey));
        settings = std::make_unique<SettingsStore>(defaults);
        settings->reset();
        settings->modify([](CaptureSettings& s) { s.rememberLastSelection = false; });
        coordinator = std::make_unique<CaptureCoordinator>(*settings, history);
        coordinator->services().present = [this](const CaptureError& error) { errors.append(error.message); };
        coordinator->services().toast = [](const QString&, const QString&) {};
        coordinator->services().playSound = [](Sounds::Event) {};
        history.removeAll();
        // Four quarters meeting at root (500, 350) on the left screen, one window on the right.
        const struct {
            QRect frame;
            QColor color;
        } windows[] = {
            {QRect(200, 100, 300, 250), red},   {QRect(500, 100, 300, 250), blue},
            {QRect(200, 350, 300, 250), green}, {QRect(500, 350, 300, 250), yellow},
            {QRect(2200, 300, 400, 300), blue},
        };
        for (const auto& w : windows) {
            quarters.push_back(ExternalTestWindow::open(w.frame, w.color));
            ASSERT_TRUE(quarters.back());
            ASSERT_TRUE(waitForRootPixel(w.frame.center(), w.color));
        }
    }

    void TearDown() override
    {
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        waitUntil([this] { return !coordinator->isBusy(); });
        coordinator.reset();
    }

    void dragArea(QPoint from, QPoint to)
    {
        coordinator->perform(AppCommand::captureArea);
        ASSERT_TRUE(waitUntil([] { return overlaysOnScreen() == 2; }));
        drag(from, to);
        ASSERT_TRUE(waitUntil([this] { return !coordinator->isBusy(); }));
        ASSERT_TRUE(errors.isEmpty()) << errors.join(u' ').toStdString();
        ASSERT_EQ(history.allMedia().size(), 1);
    }

    QString lastPath() const { return history.allMedia().front().url.toLocalFile(); }

    // Whether the newest card stands wholly on `monitor` as the server places it; it slides in.
    bool cardInside(const QRect& monitor) const
    {
        const auto panels = coordinator->quickAccess().panels();
        if (panels.isEmpty())
            return false;
        const QRect frame = rootFrame(panels.front());
        return !frame.isEmpty() && monitor.contains(frame);
    }

    const QColor red{200, 40, 40};
    const QColor blue{30, 60, 210};
    const QColor green{40, 170, 70};
    const QColor yellow{230, 200, 40};
    CaptureHistoryStore history;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<CaptureCoordinator> coordinator;
    std::vector<std::unique_ptr<ExternalTestWindow>> quarters;
    QStringList errors;
};

} // namespace

TEST_F(HiDpiCaptureX11Test, ScreensAreInPointsAsQtPlacesThem)
{
    const auto screens = platform::Screens::all();
    ASSERT_EQ(screens.size(), 2u);
    // Qt keeps each monitor's root corner and halves its extent.
    EXPECT_EQ(screens[0].frame, Rect(0, 0, 960, 540));
    EXPECT_EQ(screens[1].frame, Rect(1920, 0, 960, 540));
    EXPECT_EQ(screens[0].backingScaleFactor, 2.0);
    EXPECT_EQ(screens[1].backingScaleFactor, 2.0);
}

TEST_F(HiDpiCaptureX11Test, ADragSavesEveryPixelItCoversAndTheCardStaysOnTheScreen)
{
    const struct {
        const char* name;
        bool scaleTo1x;
        QSize size;
        bool suffix;
    } cases[] = {
        {"as captured", false, QSize(400, 300), true},
        {"scaled to one pixel per point", true, QSize(200, 150), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        history.removeAll();
        settings->modify([&](CaptureSettings& s) { s.scaleRetinaTo1x = c.scaleTo1x; });
        dragArea({300, 200}, {700, 500});
        const QImage image(lastPath());
        ASSERT_EQ(image.size(), c.size);
        EXPECT_EQ(isRetinaName(lastPath()), c.suffix)
            << lastPath().toStdString();
        // The quarters meet at root (500, 350), 200 pixels right of and 150 below the drag's start.
        const double s = c.size.width() / 400.0;
        const auto at = [&](int x, int y) { return image.pixelColor(int(x * s), int(y * s)); };
        EXPECT_EQ(at(0, 0), red);
        EXPECT_EQ(at(398, 298), yellow);
        if (!c.scaleTo1x) {
            EXPECT_EQ(image.pixelColor(199, 149), red);
            EXPECT_EQ(image.pixelColor(200, 149), blue);
            EXPECT_EQ(image.pixelColor(199, 150), green);
            EXPECT_EQ(image.pixelColor(200, 150), yellow);
        }
        // Points from the primary screen's bottom edge, 540 points up.
        EXPECT_EQ(RememberedAreas::lastArea(platform::Defaults::standard()), Rect(150, 290, 200, 150));
        EXPECT_TRUE(waitUntil([this] { return cardInside(leftMonitor); }))
            << "the card stands at x " << rootFrame(coordinator->quickAccess().panels().value(0)).x();
    }
}

TEST_F(HiDpiCaptureX11Test, OnTheSecondScreenTheDragAndTheFullScreenKeepEveryPixel)
{
    dragArea({2300, 400}, {2500, 500});
    EXPECT_EQ(QImage(lastPath()).size(), QSize(200, 100));
    EXPECT_EQ(QImage(lastPath()).pixelColor(100, 50), blue);
    EXPECT_TRUE(waitUntil([this] { return cardInside(rightMonitor); }));

    history.removeAll();
    xdotool(moveTo({3000, 900}));
    coordinator->perform(AppCommand::captureFullscreen);
    ASSERT_TRUE(waitUntil([this] { return !coordinator->isBusy(); }));
    ASSERT_EQ(history.allMedia().size(), 1);
    const QImage screen(lastPath());
    EXPECT_EQ(screen.size(), QSize(1920, 1080));
    EXPECT_TRUE(isRetinaName(lastPath())) << lastPath().toStdString();
    EXPECT_EQ(screen.pixelColor(2400 - 1920, 450), blue);
}
