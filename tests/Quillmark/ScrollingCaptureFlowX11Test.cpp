// ctest-labels: x11
#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureHistory/HistoryPersistence.h"
#include "Platform/CoordinateSpace.h"
#include "Platform/Defaults.h"
#include "Platform/Screens.h"
#include "Quillmark/Capture/CaptureCoordinator.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Onboarding/LegacyMigration.h"
#include "Quillmark/Onboarding/SystemIntegration.h"
#include "Quillmark/Selection/ScrollingCaptureSession.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "support/KeyboardTesting.h"
#include "support/ScriptedOverlay.h"
#include "support/ScrollPageApp.h"
#include "support/ScrollingCaptureFakes.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QDir>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace pelmot;
using namespace pelmot::test;

namespace {

using Direction = ScrollPageApp::Direction;

// Wheel clicks down over the pointer, sent while the caller's event loop keeps running.
class Wheel {
public:
    // Returns as soon as the tool is launched. Button 5 is wheel down in X11, and with 80 ms
    // between clicks 20 of them take about a second and a half.
    explicit Wheel(int clicks)
    {
        m_process.start(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("--repeat"),
                                                    QString::number(clicks), QStringLiteral("--delay"),
                                                    QStringLiteral("80"), QStringLiteral("5")});
    }
    // The start is checked first because a tool that failed to launch is also NotRunning and would
    // pass for finished. The second wait keeps events going, so the capture can take frames
    // meanwhile.
    bool waitDone()
    {
        return m_process.waitForStarted()
            && waitUntil([this] { return m_process.state() == QProcess::NotRunning; }, std::chrono::minutes(1));
    }

private:
    QProcess m_process;
};

// A folder that does not exist gives an empty list too, so it counts as nothing saved.
QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files); }

class ScrollingCaptureFlowX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = ScrollPageApp::open(Direction::vertical, QRect(300, 200, 600, 500));
        ASSERT_TRUE(app) << "the page application did not come up";
        // The capture takes its area in this converted form, while the pointer and the screen
        // grabs use the Qt rectangle from app->area(); the two must not be mixed.
        area = fromQtRect(QRectF(app->area()), platform::Screens::primaryHeight());
        // X11 sends wheel clicks to the window under the pointer, so it has to rest on the page
        // before any scrolling.
        ASSERT_TRUE(xdotool(pointerTo(app->area().center())));
    }

    std::unique_ptr<ScrollPageApp> app;
    Rect area;
};

class ScrollingCaptureCoordinatorX11Test : public ScrollingCaptureFlowX11Test {
protected:
    void SetUp() override
    {
        ScrollingCaptureFlowX11Test::SetUp();
        settings = std::make_unique<SettingsStore>(platform::Defaults::standard());
        // Settings and history can outlast a single test, and the checks for no media and for
        // exactly one item hold only from an empty start.
        settings->reset();
        history.removeAll();
        coordinator = std::make_unique<CaptureCoordinator>(*settings, history);
        CaptureServices& services = coordinator->services();
        overlay = std::make_unique<ScriptedOverlay>(services);
        services.playSound = [this](Sounds::Event event) { sounds.append(event); };
        services.present = [this](const CaptureError& error) { errors.append(error.message); };
        services.toast = [](const QString&, const QString&) {};
        // The log is captured as a shared pointer of its own, so a session or display can still
        // write to it whatever becomes of the fixture's copy.
        services.makeScrollingSession = [log = display](Rect area, std::vector<Backdrop>) {
            ScrollingCaptureEnvironment environment = ScrollingCaptureEnvironment::current();
            // Starts from the real environment and replaces only the display, so frames and keys
            // take the same path as in the program while the test reads what would have been
            // shown.
            environment.makeDisplay = [log](Rect, ScrollingCaptureDisplay::Actions actions) {
                return std::make_unique<RecordingScrollingDisplay>(log, std::move(actions));
            };
            return std::make_unique<ScrollingCaptureSession>(area, std::move(environment));
        };
    }

    void TearDown() override
    {
        // A test that stopped at a failed check may leave a capture running. The result is
        // ignored, so teardown goes on even if the wait times out.
        waitUntil([this] { return !coordinator->isBusy(); });
        // Done by hand because the services hold lambdas that write to sounds and errors, and
        // those members are declared later and so would be destroyed before the coordinator.
        coordinator.reset();
    }

    // Starts a scrolling capture of the page and scrolls part of it by hand.
    void captureSomeOfThePage()
    {
        // The answer has to be ready before the command runs, since the scripted overlay stands in
        // for the user choosing an area.
        overlay->answer(SelectionOutcome::area(area));
        coordinator->perform(AppCommand::scrollingCapture);
        // Scrolling must wait for the first frame, or the picture would begin somewhere below the
        // top of the page.
        ASSERT_TRUE(waitUntil([this] { return !display->warnings.isEmpty(); })) << "no first frame";
        Wheel wheel(20);
        ASSERT_TRUE(wheel.waitDone());
        ASSERT_TRUE(waitUntil([this] { return display->previews >= 3; }));
    }

    CaptureHistoryStore history;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<CaptureCoordinator> coordinator;
    std::unique_ptr<ScriptedOverlay> overlay;
    std::shared_ptr<ScrollingDisplayLog> display = std::make_shared<ScrollingDisplayLog>();
    QList<Sounds::Event> sounds;
    QStringList errors;
};

} // namespace

TEST_F(ScrollingCaptureCoordinatorX11Test, EscapeAfterStitchingSavesNothing)
{
    captureSomeOfThePage();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    // The checks for absence mean something only once the coordinator is idle; earlier, a file
    // might still be on its way.
    ASSERT_TRUE(waitUntil([this] { return !coordinator->isBusy(); }));

    EXPECT_TRUE(display->closed);
    EXPECT_TRUE(history.allMedia().isEmpty());
    EXPECT_TRUE(filesIn(HistoryPersistence::mediaFolder()).isEmpty());
    EXPECT_TRUE(filesIn(settings->value().saveFolder.toLocalFile()).isEmpty());
    EXPECT_TRUE(sounds.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ScrollingCaptureCoordinatorX11Test, ReturnDeliversTheStitchedImageAsAScreenshot)
{
    captureSomeOfThePage();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitUntil([this] { return !coordinator->isBusy(); }));

    ASSERT_TRUE(errors.isEmpty()) << errors.join(u' ').toStdString();
    ASSERT_EQ(history.allMedia().size(), 1);
    const QImage file(history.allMedia().front().url.toLocalFile());
    EXPECT_EQ(file.width(), 600);
    // The window shows 500 pixels and 20 clicks were sent; asking for more than 15 clicks' worth
    // leaves room for scrolling not yet captured when Return came.
    EXPECT_GT(file.height(), 500 + 15 * ScrollPageApp::pixelsPerClick) << "the scrolled part was stitched on";
    // One shutter sound for the whole capture, not one per stitched frame.
    EXPECT_EQ(sounds, QList<Sounds::Event>{Sounds::Event::shutter});
}

// The development flag runs a capture of the rectangle it names in a real Pelmot; its pill starts
// auto-scrolling, which ends by itself at the end of the page.
TEST_F(ScrollingCaptureFlowX11Test, TheScrollingTestFlagAutoScrollsTheWholePage)
{
    platform::Defaults& defaults = platform::Defaults::standard();
    // Marks the first-run steps as done, so that they do not come up in front of the capture in
    // the Pelmot started below.
    defaults.set(QString::fromLatin1(Onboarding::doneKey), true);
    defaults.set(QString::fromLatin1(LegacyMigration::doneKey), true);
    const QString rect = QStringLiteral("%1,%2,%3,%4").arg(area.minX()).arg(area.minY()).arg(area.width()).arg(area.height());

    QProcess pelmot;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Every frame's outcome and every failed grab, so that a hang, a crash and an early end differ.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ua.pelmot.app.capture*=true"));
    // No session bus: this Pelmot runs whatever other Pelmot a test may have on the bus.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + isolatedPath(QStringLiteral("no-bus")));
    pelmot.setProcessEnvironment(environment);
    pelmot.start(binaryDir() + QStringLiteral("/bin/pelmot"), {QStringLiteral("--scrolling-test"), rect});
    ASSERT_TRUE(pelmot.waitForStarted());
    // Reading empties the pipe, so the output is gathered here across calls: a line that arrived
    // during an earlier wait is still found by a later one.
    QByteArray log;
    // Stops waiting as soon as Pelmot is gone, and says how it went.
    const auto logged = [&](const QByteArray& text, std::chrono::milliseconds timeout) -> ::testing::AssertionResult {
        waitUntil([&] {
            log += pelmot.readAllStandardError();
            return log.contains(text) || pelmot.state() == QProcess::NotRunning;
        }, timeout);
        // Read once more after the wait, because the last lines can arrive between the read inside
        // it and the moment the process is seen to be gone.
        log += pelmot.readAllStandardError();
        if (log.contains(text))
            return ::testing::AssertionSuccess();
        const std::string state = pelmot.state() == QProcess::NotRunning
            ? (pelmot.exitStatus() == QProcess::CrashExit ? "crashed" : "exited with " + std::to_string(pelmot.exitCode()))
            : "still running";
        return ::testing::AssertionFailure() << "no \"" << text.toStdString() << "\"; pelmot " << state << "; log:\n"
                                             << log.toStdString();
    };
    ASSERT_TRUE(logged("scrolling capture of 600x500 points starts", std::chrono::seconds(30)));

    // The Auto-Scroll pill, light grey, stands left of the bar below the area: the first light
    // pixel from the left in the bar's row. The row is read in one grab: pixel by pixel, a pill
    // painted while the reading goes on would be found near its right end, and a click 20 pixels
    // further would miss it.
    const QRect page = app->area();
    // For a page at 300,200 of 600 by 500 the centre is x 599, so the row runs from x 299 to 599,
    // at y 200 + 500 + 12 + 19 = 731.
    const QRect row(page.center().x() - 300, page.y() + page.height() + 12 + 19, 301, 1);
    const auto grabber = RootGrabber::connect();
    ASSERT_TRUE(grabber);
    QImage pixels;
    QPoint onPill;
    const auto onLightPill = [&] {
        if (!grabber->grabInto(row, pixels))
            return false;
        for (int x = 0; x < pixels.width(); ++x) {
            const QColor c = pixels.pixelColor(x, 0);
            // Equal channels rule out tinted pixels, and the tolerance accepts greys from 227 to
            // 233.
            if (c.red() == c.green() && c.green() == c.blue() && std::abs(c.red() - 230) <= 3) {
                // Steps 20 pixels in from the pill's first light pixel, away from its edge: a hit
                // at x 40 of a row starting at 299 is clicked at 359.
                onPill = row.topLeft() + QPoint(x + 20, 0);
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(waitUntil(onLightPill)) << "no pill beside the bar";
    ASSERT_TRUE(xdotool(pointerTo(onPill) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(logged("scrolling capture ended: done", std::chrono::minutes(2)));
    // The exact height is the check on the stitching: 500 pixels of window plus 5570 scrolled, so
    // a lost or doubled strip would change it.
    EXPECT_TRUE(log.contains("image 600x6070")) << log.toStdString();

    pelmot.terminate();
    pelmot.waitForFinished(10000);
}
