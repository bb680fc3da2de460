// ctest-labels: x11
// Runs on a private X server at the desktop's 192 dots per inch, two device pixels to a point. The
// rounded panels' corners are read off the root window pixel by pixel: without a compositing
// manager a curve steps by one device pixel and shows only the desktop and the panel; with one it
// is smooth, its edge pixels blended over the desktop.
#include "Platform/FloatingWindows.h"
#include "Quillmark/Capture/Countdown.h"
#include "Quillmark/QuickAccess/HoverTrackingView.h"
#include "Quillmark/QuickAccess/PinController.h"
#include "Quillmark/QuickAccess/PinnedWindow.h"
#include "Quillmark/Recording/CameraBubble.h"
#include "Quillmark/Recording/RecorderControlsView.h"
#include "Quillmark/Shared/ArrowPopover.h"
#include "Quillmark/Shared/Toast.h"
#include "support/CountingRecordingSession.h"
#include "support/TestCompositor.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string_view>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// The resource Qt reads its scale from is set before this program's application starts.
const bool doubleDensity = startPrivateXServer(QSize(1920, 1080), {{QRect(0, 0, 1920, 1080)}})
    && std::system("echo 'Xft.dpi: 192' | xrdb -merge") == 0;

constexpr int ratio = 2;
const QColor green(40, 170, 70);
const QColor magenta(Qt::darkMagenta);

// The top-left corner of `window` as the root shows it: `side` device pixels square.
QImage cornerOf(const QWidget& window, int side, RootGrabber& grabber)
{
    QImage corner;
    if (!grabber.grabInto(QRect(window.geometry().topLeft() * ratio, QSize(side, side)), corner))
        return {};
    return corner.convertToFormat(QImage::Format_RGB32);
}

// Where each row of `corner` first shows something other than the desktop.
std::vector<int> edgeOf(const QImage& corner)
{
    std::vector<int> edge;
    for (int y = 0; y < corner.height(); ++y) {
        int x = 0;
        while (x < corner.width() && corner.pixelColor(x, y) == green)
            ++x;
        edge.push_back(x);
    }
    return edge;
}

TEST(RoundedCornersX11, PanelsAreCutInDevicePixelsWithoutACompositorAndSmoothWithOne)
{
    ASSERT_TRUE(doubleDensity);
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), double(ratio));
    OwnTestWindow desktop(QRect(0, 0, 960, 540), green);
    ASSERT_TRUE(waitForRootPixel(QPoint(1900, 1060), green));
    auto grabber = RootGrabber::connect();
    ASSERT_TRUE(grabber);

    std::unique_ptr<CountdownPanel> countdown;
    CountingRecordingSession session(false);
    std::unique_ptr<RecorderControlsView> controls;
    PinController pins;
    std::unique_ptr<CameraBubble> bubble;
    std::unique_ptr<HoverTrackingView> card;
    std::unique_ptr<ArrowPopover> popover;
    // Each opens its panel and names the radius of its corner, in points, and whether a line of
    // another colour runs along its edge.
    const struct {
        const char* name;
        std::function<QWidget*()> open;
        int radius;
        bool edgeLine = false;
    } panels[] = {
        {"the countdown",
         [&]() -> QWidget* {
             countdown = std::make_unique<CountdownPanel>(3);
             countdown->setGeometry(100, 100, Countdown::panelSide, Countdown::panelSide);
             countdown->show();
             return countdown.get();
         },
         28},
        {"a toast", [] { return Toast::show(QStringLiteral("Text has been copied"), QStringLiteral("doc.on.clipboard")); },
         0},
        {"the recording controls",
         [&]() -> QWidget* {
             controls = RecorderControlsView::showControls(session, Rect(300, 200, 300, 200));
             return controls.get();
         },
         0},
        {"a pin",
         [&]() -> QWidget* {
             QImage picture(400, 300, QImage::Format_RGB32);
             picture.fill(magenta);
             if (!pins.pin(picture, true, false, false, Point{480, 270}))
                 return nullptr;
             return pins.windows().back();
         },
         8},
        {"the camera bubble",
         [&]() -> QWidget* {
             CaptureSettings settings(QUrl::fromLocalFile(QDir::homePath()));
             settings.cameraShape = CameraBubbleShape::circle;
             settings.cameraDeviceID = QStringLiteral("no-such-camera");
             bubble = std::make_unique<CameraBubble>(Rect(100, 200, 800, 600), settings);
             return &bubble->panel();
         },
         0, true},
        {"a quick access card",
         [&]() -> QWidget* {
             // Made as the quick access controller makes its cards.
             card = std::make_unique<HoverTrackingView>(std::make_shared<QuickAccessCardModel>(
                 CaptureMedia(QUrl::fromLocalFile(QStringLiteral("/nowhere/shot.png")), QDateTime::currentDateTime()), false));
             platform::FloatingWindows::configure(*card, false);
             card->setGeometry(700, 300, 210, 149);
             card->show();
             return card.get();
         },
         16, true},
        {"an arrow pop-over",
         [&]() -> QWidget* {
             popover = std::make_unique<ArrowPopover>(nullptr, ArrowPopover::Look{.edge = QColor(90, 90, 90)});
             popover->open(QRect(200, 500, 100, 30), 250, ArrowPopover::Side::above, QSize(240, 160), QRect(0, 0, 960, 540));
             return popover.get();
         },
         10, true},
    };

    TestCompositor compositor;
    for (const bool compositing : {false, true}) {
        if (compositing) {
            ASSERT_TRUE(compositor.start(true));
        }
        for (const auto& panel : panels) {
            SCOPED_TRACE(testing::Message() << panel.name << (compositing ? " with" : " without") << " a compositor");
            const QPointer<QWidget> window = panel.open();
            ASSERT_TRUE(window);
            // A capsule's or a circle's corner is half its height.
            const int side = ratio * (panel.radius > 0 ? panel.radius : window->height() / 2);
            const QPoint centre = window->geometry().center() * ratio;
            ASSERT_TRUE(waitUntil([&] {
                return window && window->isVisible() && rootPixel(centre) != green
                       && rootPixel(window->geometry().topLeft() * ratio) == green;
            }));
            const QImage corner = cornerOf(*window, side, *grabber);
            ASSERT_EQ(corner.size(), QSize(side, side));
            const std::vector<int> edge = edgeOf(corner);
            // Along the diagonal: the first pixel that is not the desktop, and one well inside.
            int d = 0;
            while (d < side && corner.pixelColor(d, d) == green)
                ++d;
            ASSERT_LT(d + 3, side) << "the panel reaches into its corner";
            const QColor rim = corner.pixelColor(d, d);
            const QColor body = corner.pixelColor(d + 3, d + 3);
            if (!compositing) {
                bool steppedByDevicePixel = false;
                for (int y = 0; y + 1 < side; y += 2)
                    steppedByDevicePixel |= edge[y] != edge[y + 1];
                EXPECT_TRUE(steppedByDevicePixel) << "the curve steps by a whole point, two pixels at a time";
                if (!panel.edgeLine) {
                    EXPECT_EQ(rim, body) << "the edge is the panel's own colour, not a blend with black: "
                                         << rim.name().toStdString();
                }
                if (std::string_view(panel.name) == "a pin") {
                    int foreign = 0;
                    for (int y = 0; y < side; ++y)
                        for (int x = 0; x < side; ++x)
                            foreign += corner.pixelColor(x, y) != green && corner.pixelColor(x, y) != magenta;
                    EXPECT_EQ(foreign, 0) << "the pin's corner shows the desktop or the picture";
                }
            } else {
                EXPECT_NE(rim, body) << "the edge is blended over the desktop";
                // A grey edge line turns green where the desktop shows through it.
                EXPECT_GT(rim.green(), panel.edgeLine ? rim.red() : body.green())
                    << "the desktop shows through the edge: " << rim.name().toStdString();
            }
            window->close();
        }
    }
}

} // namespace
