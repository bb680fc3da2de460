// ctest-labels: x11 media
#include "Quillmark/Recording/ClickHighlighter.h"
#include "Quillmark/Recording/ClickRingWindow.h"
#include "Quillmark/Recording/DimView.h"
#include "Quillmark/Recording/KeystrokeOverlay.h"
#include "Quillmark/Recording/KeystrokeView.h"
#include "Quillmark/Recording/RecorderControlsView.h"
#include "Quillmark/Recording/RecordingFrameWindow.h"

#include "Platform/CoordinateSpace.h"
#include "RecordingKit/ScreenRecorder.h"
#include "support/CountingRecordingSession.h"
#include "support/KeyboardTesting.h"
#include "support/MediaProbe.h"
#include "support/TestCompositor.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QImage>
#include <QRasterWindow>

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
// After video encoding, which blurs colours a little.
bool isNearDesktop(QColor color)
{
    return std::abs(color.red() - desktop.red()) < 16 && std::abs(color.green() - desktop.green()) < 16
        && std::abs(color.blue() - desktop.blue()) < 16;
}
bool isRed(QColor color) { return color.red() > 200 && color.green() < 110 && color.blue() < 110; }
bool isYellow(QColor color) { return color.red() > 180 && color.green() > 130 && color.blue() < 100; }
// A yellow ring at any stage of its fade over the grey desktop: blue falls behind red, as in no grey.
// A busy machine may bring a ring to the screen only once it has faded well past yellow.
bool isYellowTinted(QColor color) { return color.red() - color.blue() > 40; }
bool isDark(QColor color) { return color.red() < 100 && color.green() < 100 && color.blue() < 100; }
// The desktop under the dimming as a compositing manager blends it: 45 % of itself is left.
bool isDimmedDesktop(QColor color)
{
    return std::abs(color.red() - 90) <= 2 && std::abs(color.green() - 90) <= 2 && std::abs(color.blue() - 90) <= 2;
}

// The recorded area, 800 × 500 points on the primary screen: in root pixels x 200…1000, y 380…880.
const Rect area(200, 200, 800, 500);
QRect rootArea() { return toQtRect(area, 1080).toRect(); }

QImage grab(const QRect& rect)
{
    QImage image;
    // One connection for every grab, so that polling a short-lived ring stays quick.
    static const auto grabber = RootGrabber::connect();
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

// The pictures of a recording of the area for `milliseconds`, 20 a second, while `during` runs;
// none when the recording failed.
std::vector<QImage> recordArea(int milliseconds, const std::function<void()>& during)
{
    static int recordings = 0;
    const QString name = QStringLiteral("overlays-%1").arg(++recordings);
    const QString video = isolatedPath(name + QStringLiteral(".mp4"));
    ScreenRecorder recorder(video);
    RecordingOptions options;
    options.showsCursor = false;
    const auto started = QCoro::waitFor(recorder.start(area, options));
    if (!started) {
        ADD_FAILURE() << started.error().message.toStdString();
        return {};
    }
    during();
    waitUntil([] { return false; }, std::chrono::milliseconds(milliseconds));
    const auto stopped = QCoro::waitFor(recorder.stop());
    if (!stopped) {
        ADD_FAILURE() << stopped.error().message.toStdString();
        return {};
    }
    const QString folder = isolatedPath(name);
    if (!QDir().mkpath(folder) || !makeMedia({"-i", video, "-vf", "fps=20", folder + "/%03d.png"})) {
        ADD_FAILURE() << "the frames of " << video.toStdString() << " could not be taken out";
        return {};
    }
    std::vector<QImage> frames;
    for (const QString& file : QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name))
        frames.push_back(QImage(folder + u'/' + file).convertToFormat(QImage::Format_RGB32));
    return frames;
}

// Counts the mouse presses its object receives.
class PressCounter final : public QObject {
public:
    explicit PressCounter(int& presses) : m_presses(presses) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        m_presses += event->type() == QEvent::MouseButtonPress ? 1 : 0;
        return false;
    }

private:
    int& m_presses;
};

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
    ASSERT_EQ(dims.size(), 5u) << "four pieces round the area, and the other screen whole";
    for (const auto& dim : dims)
        EXPECT_FALSE(dim->geometry().intersects(rootArea())) << "no window lies over the area";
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

TEST_F(RecordingOverlays, ClicksOnTheDimmingReachTheWindowBelow)
{
    OwnTestWindow below(QRect(50, 50, 100, 100), Qt::darkGreen);
    int presses = 0;
    PressCounter counter(presses);
    below.window()->installEventFilter(&counter);
    auto dims = DimView::showDim(area);
    ASSERT_TRUE(waitForRootPixel(QPoint(100, 100), Qt::black));
    ASSERT_TRUE(xdotool({"mousemove", "100", "100", "click", "1"}));
    EXPECT_TRUE(waitUntil([&] { return presses == 1; }));
}

TEST_F(RecordingOverlays, AWholeScreenAreaLeavesThatScreenClear)
{
    auto dims = DimView::showDim(Rect(0, 0, 1920, 1080));
    ASSERT_EQ(dims.size(), 1u);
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
    EXPECT_TRUE(waitUntil([&] { return countPixels(grab(aroundClick), isYellow) > 10; })) << "a yellow ring at the click";
    EXPECT_TRUE(waitUntil([&] { return countPixels(grab(aroundClick), isDesktop) == 3600; })) << "and gone after it";

    // A click on the edge the two screens share belongs to the screen that starts there.
    ASSERT_TRUE(waitUntil([&] { return clicks.windows()[0]->ringCount() == 0; }));
    ASSERT_TRUE(xdotool({"mousemove", "1920", "500", "click", "1"}));
    EXPECT_TRUE(waitUntil([&] { return clicks.windows()[1]->ringCount() == 1; }));
    EXPECT_EQ(clicks.windows()[0]->ringCount(), 0);

    // The controls take a click without the focus, and a click on them is ours: no ring.
    const QPoint stop = controls->buttons().front()->mapToGlobal(QPoint(15, 15));
    ASSERT_TRUE(xdotool({"mousemove", QString::number(stop.x()), QString::number(stop.y()), "click", "1"}));
    EXPECT_TRUE(waitUntil([&] { return session.stops == 1; }));

    ASSERT_TRUE(xdotool({"key", "super+c"}));
    ASSERT_TRUE(waitUntil([&] { return keys.model().text() == QStringLiteral("Super+C"); }));
    // The key came after the click on the same connection, so the click has been handled by now.
    EXPECT_EQ(clicks.windows()[0]->ringCount(), 0) << "no ring for a click on our own controls";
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

TEST_F(RecordingOverlays, ARecordingOfTheAreaShowsRingsAndKeysButNoFrameDimmingOrControls)
{
    CountingRecordingSession session(false);
    const auto frameSides = RecordingFrameWindow::showFrame(area);
    auto dims = DimView::showDim(area);
    ClickHighlighter clicks(ClickHighlightColor::yellow);
    KeystrokeOverlay keys(area);
    auto controls = RecorderControlsView::showControls(session, area);
    ASSERT_TRUE(waitForRootPixel(QPoint(100, 100), Qt::black));
    ASSERT_TRUE(waitUntil([&] { return frameSides.size() == 4 && frameSides.back()->isVisible(); }));

    const auto frames = recordArea(3000, [] {
        xdotool({"mousemove", "600", "500", "click", "1"});
        xdotool({"key", "super+c"});
    });
    const QRect recorded = rootArea();
    const QRect click(QPoint(600, 500) - recorded.topLeft() - QPoint(30, 30), QSize(60, 60));
    const QRect panel = toQtRect(KeystrokeOverlay::panelFrame(area), 1080).toRect().translated(-recorded.topLeft());
    int framesWithRing = 0;
    int framesWithKeys = 0;
    for (const QImage& frame : frames) {
        ASSERT_EQ(frame.size(), recorded.size());
        framesWithRing += countPixels(frame.copy(click), isYellowTinted) > 5 ? 1 : 0;
        const QImage label = frame.copy(panel);
        framesWithKeys += countPixels(label, [](QColor c) { return c.lightness() > 235; }) > 20
                && countPixels(label, isDark) > 200
            ? 1
            : 0;
        // The edges of the area: the frame, the dimming or a control there would darken them.
        for (int x = 0; x < frame.width(); x += 25) {
            ASSERT_TRUE(isNearDesktop(frame.pixelColor(x, 1))) << " top at " << x;
            ASSERT_TRUE(isNearDesktop(frame.pixelColor(x, frame.height() - 2))) << " bottom at " << x;
        }
        for (int y = 0; y < frame.height(); y += 25) {
            ASSERT_TRUE(isNearDesktop(frame.pixelColor(1, y))) << " left at " << y;
            ASSERT_TRUE(isNearDesktop(frame.pixelColor(frame.width() - 2, y))) << " right at " << y;
        }
    }
    EXPECT_GE(frames.size(), 40u);
    EXPECT_GE(framesWithRing, 1) << "the ring is in the video";
    EXPECT_GE(framesWithKeys, 5) << "the keys are in the video";
}

TEST_F(RecordingOverlays, NoShadowOfOursFallsIntoTheRecordedArea)
{
    // A compositing manager that shades the desktop around every window it may, as desktops with
    // shadows on do: a shade cast by any window of ours would darken the recorded picture.
    // As in a recording, the compositing manager is at work before any window of ours is made: one
    // made while it starts up may be taken for a window without an alpha channel, and shaded.
    TestCompositor compositor;
    ASSERT_TRUE(compositor.start(true));
    CountingRecordingSession session(false);
    // In the order a recording shows them: the frame above the dimming.
    auto dims = DimView::showDim(area);
    const auto frameSides = RecordingFrameWindow::showFrame(area);
    auto controls = RecorderControlsView::showControls(session, area);
    // Read from the root window, as the screen shows it: a window's own picture would hold its
    // pixels whether or not the compositing manager blends them in.
    ASSERT_TRUE(waitUntil([] { return isDimmedDesktop(rootPixel(QPoint(100, 100))); }))
        << "the dimming is blended over the desktop, not laid on it black";
    EXPECT_TRUE(waitUntil([] { return isDimmedDesktop(rootPixel(QPoint(2500, 500))); })) << "on the other screen too";
    ASSERT_TRUE(waitUntil([&] { return isRed(rootPixel(rootArea().topLeft() - QPoint(2, 2))); })) << "and the frame";
    // The controls stand above the dimming: their pill shows, and past its rounded corners the
    // dimmed desktop shows through, not a black square.
    const QRect pill = controls->geometry();
    EXPECT_TRUE(waitUntil([&] {
        const QColor middle = rootPixel(QPoint(pill.center().x(), pill.top() + 3));
        return isDark(middle) && !isDimmedDesktop(middle);
    })) << "the controls are on the screen";
    EXPECT_TRUE(isDimmedDesktop(rootPixel(pill.topLeft()))) << "the controls' corners are see-through";
    // Made while the compositing manager is surely at work, as in a recording: it learns of them
    // as they are made, not from a look at the windows already there when it started.
    ClickHighlighter clicks(ClickHighlightColor::yellow);
    KeystrokeOverlay keys(area);

    QRect label;
    const auto frames = recordArea(1500, [&] {
        xdotool({"mousemove", "600", "500", "click", "1"});
        xdotool({"key", "super+c"});
        if (waitUntil([&] { return !keys.panel().labelRect().isEmpty(); }))
            label = keys.panel().labelRect().toAlignedRect();
    });
    ASSERT_GE(frames.size(), 10u);
    ASSERT_FALSE(label.isEmpty()) << "the key was shown";
    const QRect recorded = rootArea();
    // The ring and the key label themselves are meant to be in the picture, their edges blurred.
    const QRect ring(QPoint(600, 500) - recorded.topLeft() - QPoint(35, 35), QSize(70, 70));
    const QRect panel = toQtRect(KeystrokeOverlay::panelFrame(area), 1080).toRect().translated(-recorded.topLeft());
    label = label.translated(panel.topLeft()).adjusted(-2, -2, 2, 2);
    int framesWithRing = 0;
    int framesWithKeys = 0;
    for (const QImage& frame : frames) {
        framesWithRing += countPixels(frame.copy(ring), isYellowTinted) > 5 ? 1 : 0;
        framesWithKeys += countPixels(frame.copy(label), [](QColor c) { return c.lightness() > 235; }) > 20 ? 1 : 0;
        int shaded = 0;
        QColor darkest = desktop;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const QColor c = frame.pixelColor(x, y);
                if (isNearDesktop(c) || ring.contains(x, y) || label.contains(x, y))
                    continue;
                ++shaded;
                if (c.lightness() < darkest.lightness())
                    darkest = c;
            }
        ASSERT_EQ(shaded, 0) << "the darkest: " << darkest.red() << "," << darkest.green() << "," << darkest.blue();
    }
    EXPECT_GE(framesWithRing, 1) << "the ring is in the video";
    EXPECT_GE(framesWithKeys, 5) << "the keys are in the video";
}
