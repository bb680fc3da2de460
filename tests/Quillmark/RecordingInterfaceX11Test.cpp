// ctest-labels: x11 media
// Recordings made as the user makes them, on a private 1920 × 1080 display with a compositing
// manager: the record command opens the selection, a drag chooses the area, the toolbar's record
// buttons start the recording, clicks and keys are shown in it, and the controls panel ends it.
#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureKit/CaptureNaming.h"
#include "CaptureHistory/HistoryPersistence.h"
#include "Localization/L10n.h"
#include "Platform/CoordinateSpace.h"
#include "Platform/Defaults.h"
#include "Platform/InputMonitor.h"
#include "Platform/Screens.h"
#include "Quillmark/Capture/CaptureCoordinator.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Capture/Countdown.h"
#include "Quillmark/Recording/ClickHighlighter.h"
#include "Quillmark/Recording/DimView.h"
#include "Quillmark/Recording/KeystrokeOverlay.h"
#include "Quillmark/Recording/RecordToolbar.h"
#include "Quillmark/Recording/RecorderControlsView.h"
#include "Quillmark/Recording/RecordingSession.h"
#include "Quillmark/Selection/OverlayWindow.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "Quillmark/Shell/StatusItem.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;
using namespace std::chrono_literals;

namespace {

// Drives the recording interface with synthetic pointer and key events, then examines the files it
// leaves behind. The X server is started while globals are initialised, so it is there before a
// test runs, and the fixture checks that it came up. Each test begins with recordFromToolbar;
// those that let the recording run get its session from waitForRecording. Waits and expectations
// go by the session's own recorded time where they can, because a moment read from it can be
// looked up in the finished video. Once the coordinator has let go of the session, the history
// store names the file.
const bool display = startPrivateXServer(QSize(1920, 1080), {{QRect(0, 0, 1920, 1080)}});

// The tooltip checks compare English text, so the language is set before the first test, whatever
// the locale of the machine.
class English : public ::testing::Environment {
public:
    void SetUp() override { L10n::setLanguage(AppLanguage::en); }
};
// googletest takes ownership of the environment. The variable exists only so that the registration
// runs before main.
[[maybe_unused]] const auto* const english = ::testing::AddGlobalTestEnvironment(new English);

// Blocks until the tool has exited and drops its exit code. The events may still be on their way
// to this program then, so callers wait for the effect, and a failed call shows up as a wait that
// times out.
void xdotool(const QStringList& arguments) { QProcess::execute(QStringLiteral("xdotool"), arguments); }

void moveTo(QPoint p)
{
    xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
}

void click(QPoint p)
{
    moveTo(p);
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

// The condition never holds, so waitUntil uses up the whole duration.
void runFor(std::chrono::milliseconds duration)
{
    waitUntil([] { return false; }, duration);
}

// The first visible widget of the type, or null. The order of allWidgets() is not defined, so the
// answer is definite only while a single such widget is visible.
template <typename Widget>
Widget* shown()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* found = qobject_cast<Widget*>(widget); found && found->isVisible())
            return found;
    return nullptr;
}

// Looks the button up by object name, and only in a toolbar that is visible. Null therefore also
// means that the toolbar has not come up yet, which lets callers poll with it.
QAbstractButton* shownButton(const QString& name)
{
    auto* toolbar = shown<RecordToolbar>();
    return toolbar ? toolbar->findChild<QAbstractButton*>(name) : nullptr;
}

// Qt gives global points while xdotool takes root pixels; the two agree as long as a point is one
// pixel.
QPoint centre(const QWidget& widget) { return widget.mapToGlobal(widget.rect().center()); }

// The picture the video shows at `seconds`. The recorder writes a frame only when the picture
// changes, so the frames are spread out to a steady rate first: a plain seek would give the next
// change instead.
QImage frameAt(const QString& video, double seconds)
{
    // The time is part of the name, so pictures taken at different moments of a test do not
    // overwrite each other.
    const QString picture = isolatedPath(QStringLiteral("frame-%1.png").arg(seconds));
    // With -ss after the input, ffmpeg decodes from the start and drops frames until the time is
    // reached, counted on the evened-out frames. At 30 a second the picture is at most about 33 ms
    // off.
    QProcess::execute(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), video,
                       QStringLiteral("-vf"), QStringLiteral("fps=30"), QStringLiteral("-ss"), QString::number(seconds),
                       QStringLiteral("-frames:v"), QStringLiteral("1"), picture});
    return QImage(picture).convertToFormat(QImage::Format_RGB32);
}

// Compares channel by channel, to allow for the shift video encoding gives a colour. With the
// default tolerance the background 40, 90, 160 matches red 16 to 64, green 66 to 114 and blue 136
// to 184.
bool near(QColor a, QColor b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// How many pixels of `rect` in `image` satisfy `test`.
int count(const QImage& image, const QRect& rect, const std::function<bool(QColor)>& test)
{
    int n = 0;
    // The rectangle is clipped to the image, and QRect's bottom and right are the last pixels
    // inside, hence <=. A null image has no rows and counts 0, which the search for the ring
    // starts from.
    for (int y = std::max(0, rect.top()); y <= std::min(image.height() - 1, rect.bottom()); ++y)
        for (int x = std::max(0, rect.left()); x <= std::min(image.width() - 1, rect.right()); ++x)
            n += test(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

// googletest makes a new fixture object for each test, so history, errors and stoppedAt start
// empty; only the compositing manager is shared by the suite.
class RecordingInterfaceX11Test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Translucent rings, panels and dimming need a compositing manager, as on a desktop.
        compositor = new QProcess;
        compositor->start(QStringLiteral("xcompmgr"), {});
        compositor->waitForStarted();
    }

    static void TearDownTestSuite()
    {
        compositor->kill();
        compositor->waitForFinished();
        delete compositor;
    }

    void SetUp() override
    {
        ASSERT_TRUE(display);
        // Files of an earlier test must not be left here: the countdown test expects the folder to
        // be empty.
        QDir(HistoryPersistence::mediaFolder()).removeRecursively();
        settings = std::make_unique<SettingsStore>(platform::Defaults::standard());
        // The defaults outlive a test, so a change such as the countdown test's showCountdown is
        // undone before this fixture's own values go in.
        settings->reset();
        // Sound is recorded only where a PulseAudio server is named; the first test then expects
        // exactly one audio stream.
        const bool sound = !qEnvironmentVariableIsEmpty("PULSE_SERVER");
        settings->modify([sound](CaptureSettings& s) {
            s.rememberLastRecordingArea = false;
            s.showCountdown = false;
            s.highlightClicks = true;
            s.showKeystrokes = true;
            s.dimScreenWhileRecording = true;
            // The pointer passes over the area; only what the recording adds is looked for.
            s.showCursorInRecordings = false;
            s.recordSystemAudio = sound;
            s.transcribeRecordings = false;
            s.afterRecording = AfterCaptureActions{};
        });
        coordinator = std::make_unique<CaptureCoordinator>(*settings, history);
        // Errors are collected instead of shown, so that a failing check can print them and a
        // passing test can require that there were none.
        coordinator->services().present = [this](const CaptureError& error) { errors.append(error.message); };
        coordinator->services().playSound = [](Sounds::Event) {};
        coordinator->services().toast = [](const QString&, const QString&) {};
        // The window covers x 300 to 1199 and y 200 to 799, at least 100 pixels more than the area
        // on each side. The area therefore has one known colour, and a pixel that differs was put
        // there by something else.
        background = ExternalTestWindow::open(QRect(300, 200, 900, 600), backgroundColor);
        ASSERT_TRUE(background);
        ASSERT_TRUE(waitForRootPixel(QPoint(700, 450), backgroundColor));
    }

    void TearDown() override
    {
        // A test that stopped at a failed assertion can leave its session behind; it is cancelled,
        // and the cancelling awaited, before the coordinator goes.
        if (RecordingSession* session = coordinator->recording())
            QCoro::waitFor(session->cancel());
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        waitUntil([this] { return !coordinator->isBusy(); });
        // The error handler set in SetUp appends to errors, a member declared after the
        // coordinator and so destroyed before it. Resetting here ends the coordinator while the
        // list still exists.
        coordinator.reset();
    }

    // The record command, a drag over `area` (root pixels) and a click on a toolbar button.
    void recordFromToolbar(const QString& button)
    {
        // A failed assertion in here returns from this helper only. The test goes on and stops at
        // its own check for the session or the countdown.
        coordinator->perform(AppCommand::recordScreen);
        // An overlay can be visible to Qt without being on the screen, so both are asked. A press
        // sent earlier would miss the selection.
        ASSERT_TRUE(waitUntil([] { const auto* overlay = shown<OverlayWindow>(); return overlay && overlay->isOnScreen(); }, 10s));
        moveTo(area.topLeft());
        xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        // A stop on the way gives the selection a movement with the button held, not just one jump
        // to the end.
        moveTo(area.center());
        // QRect's bottomRight is the last pixel inside, here 999, 599. One further ends the drag
        // at 1000, 600, which makes it 600 × 300 from 400, 300.
        moveTo(area.bottomRight() + QPoint(1, 1));
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        ASSERT_TRUE(waitUntil([&] { return shownButton(button) != nullptr; }, 10s));
        click(centre(*shownButton(button)));
    }

    // The running recording; from here on `stoppedAt` follows it.
    RecordingSession* waitForRecording()
    {
        waitUntil([this] { return coordinator->recording() && coordinator->recording()->isRunning(); }, 20s);
        RecordingSession* session = coordinator->recording();
        if (!session || !session->isRunning())
            return nullptr;
        // The session stops its recorder before it says it no longer runs, so the recorded time
        // read then is where the file ends: the moment this program took the stop, however late
        // after the click that was.
        QObject::connect(session, &RecordingSession::isRunningChanged, session, [this, session](bool running) {
            if (!running)
                stoppedAt = session->elapsed();
        });
        return session;
    }

    // Waits until the recorder has recorded `seconds`.
    static void recordUntil(RecordingSession& session, double seconds)
    {
        // A session without a recorded time counts as 0. The recorded time stands still in a
        // pause, so a call made while paused would run into the timeout.
        waitUntil([&] { return session.elapsed().value_or(0) >= seconds; }, 20s);
    }

    // The wait is long because the file is finished in it. Afterwards the tests use stoppedAt and
    // the history, no longer the session.
    bool waitForEnd() { return waitUntil([this] { return !coordinator->recording(); }, 60s); }

    QString recordedFile() const
    {
        // A test makes one recording at most, so the first entry is its file; an empty string
        // means that nothing reached the history.
        return history.allMedia().isEmpty() ? QString() : history.allMedia().front().url.toLocalFile();
    }

    // `rect` (global points, y up) in the pixels of a frame of the area.
    QRect inFrame(const Rect& rect) const
    {
        // Turns y round at the primary screen's height and then makes the area's corner the
        // origin: root pixel 500, 520 becomes 100, 220 in the frame.
        return toQtRect(rect, platform::Screens::primaryHeight()).toRect().translated(-area.topLeft());
    }

    static inline QProcess* compositor = nullptr;
    std::optional<double> stoppedAt;
    const QColor backgroundColor{40, 90, 160};
    // Both sides are even, so the encoder keeps them whole and the video is as wide as the area.
    const QRect area{400, 300, 600, 300};
    CaptureHistoryStore history;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<CaptureCoordinator> coordinator;
    std::unique_ptr<ExternalTestWindow> background;
    QStringList errors;
};

TEST_F(RecordingInterfaceX11Test, ClicksAndKeysAreRecordedAndTheControlsAndDimmingAreNot)
{
    recordFromToolbar(QStringLiteral("recordVideo"));
    RecordingSession* session = waitForRecording();
    ASSERT_TRUE(session);
    // A status item of the test's own, with no sources; it learns of the session only through the
    // two calls below.
    StatusItem status(StatusItem::Sources{});
    status.update(true, session);
    status.recordingChanged(session, true);
    ASSERT_TRUE(shown<DimView>());
    auto* controls = shown<RecorderControlsView>();
    ASSERT_TRUE(controls);
    EXPECT_FALSE(controls->geometry().intersects(area)) << "the controls stay out of the recorded area";

    recordUntil(*session, 0.8);
    const QPoint clicked = area.topLeft() + QPoint(150, 120);
    // The ring is drawn when this program hears the press, which a loaded machine can put off
    // well past the click: the recorded time is read at that moment, as the ring's own monitor
    // hears it.
    std::optional<double> heard;
    platform::InputMonitor& monitor = platform::InputMonitor::system();
    const auto listening = monitor.addMouseDownMonitor([&](const platform::InputMonitor::MouseDown&) {
        // Only the first press counts. The handler writes to locals of this test, so it has to be
        // removed before they go.
        if (!heard)
            heard = session->elapsed();
    });
    ASSERT_TRUE(listening) << "this display reports global presses";
    const double beforeClick = *session->elapsed();
    click(clicked);
    // The result is kept and asserted only after the monitor is removed: an assertion that failed
    // first would return with the handler still registered.
    const bool clickHeard = waitUntil([&] { return heard.has_value(); }, 10s);
    monitor.removeMonitor(*listening);
    ASSERT_TRUE(clickHeard);
    recordUntil(*session, *heard + 0.8);
    // Moves the pointer to 1199, 799, outside the area, before the key is pressed.
    moveTo(area.bottomRight() + QPoint(200, 200));
    std::optional<double> keyTime;
    const auto keys = monitor.addKeyDownMonitor([&](const platform::InputMonitor::KeyDown&) {
        if (!keyTime)
            keyTime = session->elapsed();
    });
    ASSERT_TRUE(keys);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+k")});
    const bool keyHeard = waitUntil([&] { return keyTime.has_value(); }, 10s);
    monitor.removeMonitor(*keys);
    ASSERT_TRUE(keyHeard);
    // At least 0.8 s after the key, so that the frame 0.3 s after it exists, and never less than 3
    // s: a key at 1.9 waits until 3.0, one at 2.6 until 3.4.
    recordUntil(*session, std::max(3.0, *keyTime + 0.8));
    // The last digit of the seconds is left open, so the check holds for any time up to 0:09.
    EXPECT_TRUE(status.trayIcon()->toolTip().startsWith(QStringLiteral("Stop Recording 0:0")))
        << status.trayIcon()->toolTip().toStdString();

    // The first button of the controls is the one that stops.
    click(centre(*controls->buttons().front()));
    ASSERT_TRUE(waitForEnd());
    EXPECT_FALSE(shown<DimView>());
    EXPECT_FALSE(shown<RecorderControlsView>());
    const QString video = recordedFile();
    ASSERT_FALSE(video.isEmpty()) << errors.join(u'\n').toStdString();
    const auto probed = probeMedia(video);
    ASSERT_TRUE(probed);
    ASSERT_TRUE(stoppedAt);
    EXPECT_GE(*stoppedAt, 3.0);
    EXPECT_NEAR(probed->duration, *stoppedAt, 0.1) << "the file ends where the stop was taken";
    EXPECT_EQ(probed->streams[0].width, area.width());
    if (settings->value().recordSystemAudio) {
        EXPECT_EQ(probed->count(QStringLiteral("audio")), 1);
    }

    const QRect whole(QPoint(0, 0), area.size());
    // Late enough that the closing selection overlay is gone from the screen.
    const QImage before = frameAt(video, beforeClick - 0.2);
    EXPECT_EQ(count(before, whole, [&](QColor c) { return !near(c, backgroundColor); }), 0)
        << "no dimming, frame or controls inside the recording";

    // A square of 61 pixels with the click in its middle: x 120 to 180 and y 90 to 150 of the
    // frame.
    const QRect aroundClick(clicked - area.topLeft() - QPoint(30, 30), QSize(61, 61));
    // Yellow over the blue background, however far the ring has faded: a loaded machine may
    // first paint it late in its short life.
    const auto yellowish = [&](QColor c) {
        // Yellow blended over the background raises red and lowers blue. Here that means red of at
        // least 50 and blue of at most 155.
        return c.red() >= backgroundColor.red() + 10 && c.blue() <= backgroundColor.blue() - 5;
    };
    QImage ring;
    // Goes through the ring's life in steps of 0.05 s and keeps the frame with the most yellow.
    // The extra 0.1 s allows for a ring painted a little after the press was heard.
    for (double at = *heard; at < *heard + ClickHighlighter::lifetimeMilliseconds / 1000.0 + 0.1; at += 0.05) {
        const QImage frame = frameAt(video, at);
        if (count(frame, aroundClick, yellowish) > count(ring, aroundClick, yellowish))
            ring = frame;
    }
    EXPECT_GT(count(ring, aroundClick, yellowish), 30) << "the ring is recorded";
    // Changed pixels in the whole frame less those in the square leave the ones outside it, which
    // must be none.
    EXPECT_EQ(count(ring, whole, [&](QColor c) { return !near(c, backgroundColor); })
                  - count(ring, aroundClick, [&](QColor c) { return !near(c, backgroundColor); }),
              0)
        << "nothing but the ring";

    const QImage keysShown = frameAt(video, *keyTime + 0.3);
    const QRect panel = inFrame(KeystrokeOverlay::panelFrame(fromQtRect(QRectF(area), platform::Screens::primaryHeight())));
    const auto bright = [](QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; };
    EXPECT_GT(count(keysShown, panel, bright), 40) << "the key text is recorded";
    // The same place before the key was pressed, to show that the bright pixels came with it.
    EXPECT_EQ(count(before, panel, bright), 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(RecordingInterfaceX11Test, APauseIsCutFromTheFile)
{
    recordFromToolbar(QStringLiteral("recordVideo"));
    RecordingSession* session = waitForRecording();
    ASSERT_TRUE(session);
    auto* controls = shown<RecorderControlsView>();
    ASSERT_TRUE(controls);
    StatusItem status(StatusItem::Sources{});
    status.update(true, session);
    status.recordingChanged(session, true);
    QElapsedTimer runningFor;
    runningFor.start();
    recordUntil(*session, 1.0);
    // An icon's cache key changes when its contents do, so a different key below means that
    // another symbol was set.
    const qint64 runningSymbol = status.trayIcon()->icon().cacheKey();
    click(centre(controls->pauseButton()));
    ASSERT_TRUE(waitUntil([&] { return session->isPaused(); }));
    const double pausedAt = *session->elapsed();
    ASSERT_TRUE(waitUntil([&] { return status.trayIcon()->icon().cacheKey() != runningSymbol; })) << "the pause symbol";
    EXPECT_TRUE(status.trayIcon()->toolTip().startsWith(QStringLiteral("Stop Recording 0:0")))
        << "a click still stops: " << status.trayIcon()->toolTip().toStdString();
    runFor(1500ms);
    // Read before the recording goes on, so it holds only what was added during the pause.
    const double pausedFor = *session->elapsed() - pausedAt;
    click(centre(controls->pauseButton()));
    ASSERT_TRUE(waitUntil([&] { return !session->isPaused(); }));
    recordUntil(*session, 2.0);
    click(centre(*controls->buttons().front()));
    ASSERT_TRUE(waitForEnd());
    const auto probed = probeMedia(recordedFile());
    ASSERT_TRUE(probed);
    ASSERT_TRUE(stoppedAt);
    EXPECT_NEAR(pausedFor, 0, 1e-6) << "the recorded time stood still in the pause";
    // The timer started a moment after the recording did, so the recorded time can be slightly
    // ahead of it; 1.2 instead of 1.5 leaves room for that.
    EXPECT_LT(*stoppedAt, runningFor.elapsed() / 1000.0 - 1.2) << "the 1.5 s pause is not in the recorded time";
    EXPECT_NEAR(probed->duration, *stoppedAt, 0.1) << "nor in the file";
    EXPECT_EQ(history.allMedia().front().duration, CaptureNaming::duration(*stoppedAt));
}

TEST_F(RecordingInterfaceX11Test, TheGIFButtonMakesAGIF)
{
    recordFromToolbar(QStringLiteral("recordGIF"));
    RecordingSession* session = waitForRecording();
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->gif());
    recordUntil(*session, 1.5);
    // The task is held but not awaited; waitForEnd sees the stop through.
    auto stopping = session->stop();
    ASSERT_TRUE(waitForEnd());
    QFile gif(recordedFile());
    EXPECT_TRUE(gif.fileName().endsWith(QStringLiteral(".gif")));
    ASSERT_TRUE(gif.open(QIODevice::ReadOnly));
    // Both versions of the format, GIF87a and GIF89a, begin this way.
    EXPECT_TRUE(gif.read(6).startsWith("GIF8"));
}

TEST_F(RecordingInterfaceX11Test, DeleteDuringTheCountdownLeavesNoRecorderAndNoWindow)
{
    settings->modify([](CaptureSettings& s) { s.showCountdown = true; });
    recordFromToolbar(QStringLiteral("recordVideo"));
    ASSERT_TRUE(waitUntil([] { return shown<CountdownPanel>() != nullptr; }, 10s));
    // The session exists during the countdown but is not running yet, so waitForRecording would be
    // the wrong wait here.
    RecordingSession* session = coordinator->recording();
    ASSERT_TRUE(session);
    // What the tray's "Delete Recording" does.
    auto cancelling = session->cancel();
    ASSERT_TRUE(waitUntil([] { return shown<CountdownPanel>() == nullptr; }, 1s));
    // Gives a recorder or a window that still came after the cancelling time to appear, so that
    // the checks below would find it.
    runFor(3500ms);
    EXPECT_EQ(coordinator->recording(), nullptr);
    QStringList left;
    // An overlay that Qt calls visible but that is not on the screen does not count as left over.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* overlay = qobject_cast<OverlayWindow*>(window); window->isVisible() && (!overlay || overlay->isOnScreen()))
            left.append(QString::fromLatin1(window->metaObject()->className()));
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    EXPECT_TRUE(QDir(HistoryPersistence::mediaFolder()).entryList(QDir::Files).isEmpty());
}

} // namespace
