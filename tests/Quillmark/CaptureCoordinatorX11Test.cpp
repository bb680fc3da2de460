// ctest-labels: x11
#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureHistory/HistoryPersistence.h"
#include "Platform/Defaults.h"
#include "Platform/DesktopInfo.h"
#include "Platform/Screens.h"
#include "Quillmark/Capture/CaptureCoordinator.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Capture/Countdown.h"
#include "Quillmark/Capture/RememberedAreas.h"
#include "Quillmark/QuickAccess/QuickAccessController.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "Quillmark/Shell/UrlCommandHandler.h"
#include "support/ScriptedOverlay.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// Drives a capture coordinator against a live X display and checks what it leaves behind: files in
// the history, clipboard contents, sounds, errors and cards. A test prepares settings and perhaps
// a window of another process, sends a command, runs the event loop until the coordinator is idle,
// then reads the newest history entry back from disk. A scripted overlay stands in for the user,
// so its answers are set before the command that asks for them. The same executable doubles as a
// clipboard reader when an environment variable is present. Sizes and positions assume a 1920x1080
// screen.
constexpr const char* clipboardReaderVariable = "PELMOT_TEST_CLIPBOARD_READER";

// In the reader process, main never starts: it prints what the clipboard offers as an image and
// exits, a second X client reading what the coordinator copied.
const bool clipboardReaderChecked = [] {
    // In an ordinary test run the variable is absent and the initializer ends here. Its mere
    // presence selects the reader; the value is not looked at.
    if (!std::getenv(clipboardReaderVariable))
        return true;
    // QGuiApplication keeps references to argc and argv, so both are declared before it and
    // outlive it.
    int argc = 1;
    char name[] = "reader";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Without a mime object or PNG data the byte array is empty and fromData gives a null image,
    // so the reader prints 0x0 instead of failing.
    const QImage image = QImage::fromData(data ? data->data(QStringLiteral("image/png")) : QByteArray(), "PNG");
    std::printf("%dx%d\n", image.width(), image.height());
    // _Exit need not flush stdio buffers, and stdout is a pipe when the test starts the reader, so
    // the line could be lost without this flush.
    std::fflush(stdout);
    std::_Exit(0);
}();

// Gives each test a new coordinator whose outward effects end in recorders: sounds and error
// messages are appended to lists, and toasts are discarded. History and settings are declared
// before the coordinator because it is constructed from both, and members are destroyed in reverse
// order.
class CaptureCoordinatorX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& defaults = platform::Defaults::standard();
        // The remembered area lives in the standard defaults and not in the fixture, so one left
        // by an earlier test has to be removed by its key.
        defaults.remove(QString::fromLatin1(RememberedAreas::lastAreaKey));
        settings = std::make_unique<SettingsStore>(defaults);
        settings->reset();
        coordinator = std::make_unique<CaptureCoordinator>(*settings, history);
        CaptureServices& services = coordinator->services();
        // The overlay works on the coordinator's own services, so it can be built only once the
        // coordinator exists.
        overlay = std::make_unique<ScriptedOverlay>(services);
        services.playSound = [this](Sounds::Event event) { sounds.append(event); };
        services.present = [this](const CaptureError& error) { errors.append(error.message); };
        services.toast = [](const QString&, const QString&) {};
        // The tests count entries from zero and take the front one as their own, so the history
        // has to start empty.
        history.removeAll();
    }

    void TearDown() override
    {
        // A test that stopped at a failed assertion may leave a capture running. This gives it
        // time to finish before the coordinator is destroyed; the result is ignored, so teardown
        // goes on even when the wait fails.
        waitUntil([this] { return !coordinator->isBusy(); });
        coordinator.reset();
    }

    // Runs one command and waits for its workflow to end.
    void run(AppCommand command)
    {
        coordinator->perform(command);
        // A fatal assertion in a helper leaves only the helper, and the calling test continues.
        // That is why the tests check the errors or the history's size before they use a result.
        ASSERT_TRUE(waitUntil([this] { return !coordinator->isBusy(); }));
    }

    // New captures go to the front of the history. With an empty history the image is null and its
    // size 0x0, so a size check fails cleanly instead of reading a missing entry.
    QImage lastImage() const { return history.allMedia().isEmpty() ? QImage() : QImage(history.allMedia().front().url.toLocalFile()); }

    CaptureHistoryStore history;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<CaptureCoordinator> coordinator;
    std::unique_ptr<ScriptedOverlay> overlay;
    QList<Sounds::Event> sounds;
    QStringList errors;
};

TEST_F(CaptureCoordinatorX11Test, FullscreenWritesAPrivateFileWithItsSourceAndCopiesIt)
{
    const QColor color(30, 160, 90);
    auto window = ExternalTestWindow::open(QRect(200, 200, 500, 400), color, QStringLiteral("Source window"));
    ASSERT_TRUE(window);
    // The metadata checked below should name this window, so the capture must wait until it is
    // frontmost; otherwise another application could be recorded as the source.
    ASSERT_TRUE(waitUntil([&] {
        const auto front = platform::DesktopInfo::frontmostApplication();
        return front && front->pid == window->pid();
    }));
    // Only copying is switched on, the other actions keeping their member defaults. The check
    // further down that no card appeared depends on this.
    settings->modify([](CaptureSettings& s) { s.afterScreenshot = AfterCaptureActions{.copyToClipboard = true}; });

    run(AppCommand::captureFullscreen);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u' ').toStdString();
    ASSERT_EQ(history.allMedia().size(), 1);
    const CaptureMedia media = history.allMedia().front();
    const QFileInfo file(media.url.toLocalFile());
    EXPECT_EQ(file.absolutePath(), HistoryPersistence::mediaFolder());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Pelmot \\d{4}-\\d\\d-\\d\\d at \\d\\d\\.\\d\\d\\.\\d\\d\\.png$"))
                    .match(file.fileName())
                    .hasMatch())
        << file.fileName().toStdString();
    // In QFileDevice's permission bits, 0x0070 belongs to the group and 0x0007 to others, so a
    // zero result means that only the owner can enter or read the folder.
    EXPECT_EQ(QFileInfo(HistoryPersistence::mediaFolder()).permissions() & 0x0077, 0);
    EXPECT_EQ(lastImage().size(), QSize(1920, 1080));
    // The window spans x 200 to 700 and y 200 to 600, so this point is its centre, well away from
    // any decoration.
    EXPECT_EQ(lastImage().pixelColor(450, 400), color);
    ASSERT_TRUE(media.appMetadata);
    EXPECT_FALSE(media.appMetadata->app.isEmpty());
    EXPECT_EQ(media.appMetadata->window, QStringLiteral("Source window"));
    EXPECT_EQ(sounds, QList<Sounds::Event>{Sounds::Event::shutter});
    EXPECT_TRUE(coordinator->quickAccess().cardMedia().isEmpty());

    QProcess reader;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(clipboardReaderVariable), QStringLiteral("1"));
    reader.setProcessEnvironment(environment);
    // Starts this same test program again. The variable set above makes it print the size of the
    // clipboard's image and exit before any test runs.
    reader.start(QCoreApplication::applicationFilePath(), {});
    // The event loop must run meanwhile: this process answers the reader's clipboard request.
    ASSERT_TRUE(waitUntil([&] { return reader.state() == QProcess::NotRunning; }));
    // The full size shows that another client could fetch and decode the PNG; 0x0 would mean that
    // it found no image.
    EXPECT_EQ(reader.readAllStandardOutput().trimmed(), QByteArray("1920x1080"));
}

// Each capture of a quick series finds the cards of those before it entering, moving up or
// leaving, yet none of them is in its picture.
TEST_F(CaptureCoordinatorX11Test, NoCaptureOfABurstHoldsACard)
{
    const QColor plain(40, 110, 170);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Covers the right half of the screen from row 40 down. With 1920x1080 the window starts at x
    // 959 and is 960 wide and 1040 high, a single colour against which a card's pixels stand out.
    auto desk = ExternalTestWindow::open(QRect(screen.center().x(), 40, screen.width() / 2, screen.height() - 40), plain);
    ASSERT_TRUE(desk);
    settings->modify([](CaptureSettings& s) {
        s.afterScreenshot = AfterCaptureActions{.showQuickAccess = true};
        // With so short a life, early cards can already be leaving while later captures of the
        // series are taken.
        s.quickAccessAutoCloseSeconds = 1;
    });
    // Parks the pointer in the top left corner, where it neither hovers over a card nor lies in
    // the column compared below.
    QCursor::setPos(5, 5);
    for (int i = 0; i < 10; ++i)
        run(AppCommand::captureFullscreen);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u' ').toStdString();
    // Without this check the pixel comparison would also pass if no card had ever been shown, and
    // would prove nothing.
    ASSERT_FALSE(coordinator->quickAccess().panels().isEmpty()) << "the cards were shown";

    // The cards' column, from the lowest card's slot up, where the plain window lies.
    const QuickAccessController& cards = coordinator->quickAccess();
    const QRect lowest = cards.environment.desktop.toQt(cards.slot(platform::Screens::all().front(), 0)).toRect();
    // QRect::bottom() is the last row inside the rectangle, so one is added to get a height
    // counted from row 0. Intersecting with the window's client area leaves only pixels that
    // should be plain.
    const QRect column = QRect(lowest.left(), 0, lowest.width(), lowest.bottom() + 1) & desk->clientArea();
    ASSERT_FALSE(column.isEmpty());
    const QList<CaptureMedia> captures = history.allMedia();
    ASSERT_EQ(captures.size(), 10);
    for (const CaptureMedia& capture : captures) {
        // RGB32 has no transparency, so the comparison with the opaque plain colour depends on
        // red, green and blue alone.
        const QImage image = QImage(capture.url.toLocalFile()).convertToFormat(QImage::Format_RGB32);
        int other = 0;
        for (int y = column.top(); y <= column.bottom(); ++y)
            for (int x = column.left(); x <= column.right(); ++x)
                other += image.pixelColor(x, y) != plain;
        EXPECT_EQ(other, 0) << capture.url.fileName().toStdString() << " holds a card";
    }
}

TEST_F(CaptureCoordinatorX11Test, UrlCommandReachesTheSameCaptureAndATakenNameGetsANumber)
{
    // A template with no changing part gives both captures the same name, which forces the second
    // to be numbered.
    settings->modify([](CaptureSettings& s) { s.fileNameTemplate.format = QStringLiteral("Fixed"); });
    UrlCommandHandler::Targets targets;
    targets.allowURLCommands = [] { return true; };
    // Agrees at once to whatever the handler asks, so no dialog can hold up the test.
    targets.confirm = [](const QString&, const std::optional<QString>&, std::function<void(bool)> answer) {
        answer(true);
    };
    targets.run = [this](AppCommand command) { coordinator->perform(command); };
    UrlCommandHandler handler(targets);

    for (int i = 0; i < 2; ++i) {
        handler.handle(QStringLiteral("pelmot://capture-fullscreen"));
        // The entry can appear before the workflow ends, and a command given while the coordinator
        // is busy is dropped. Both conditions must therefore hold before the next round.
        ASSERT_TRUE(waitUntil([&] { return history.allMedia().size() == i + 1 && !coordinator->isBusy(); }));
    }
    // The newest entry comes first: index 1 is the first capture, which got the plain name, and
    // index 0 is the second, which got the number.
    EXPECT_EQ(QFileInfo(history.allMedia()[1].url.toLocalFile()).fileName(), QStringLiteral("Fixed.png"));
    EXPECT_EQ(QFileInfo(history.allMedia()[0].url.toLocalFile()).fileName(), QStringLiteral("Fixed (2).png"));
}

// Remembered under another screen layout or scale, the area is first pulled onto its screen and
// cut to its size.
TEST_F(CaptureCoordinatorX11Test, PreviousAreaCapturesTheRememberedRectangleWithoutAnOverlay)
{
    const QColor color(200, 40, 40);
    auto window = ExternalTestWindow::open(QRect(50, 600, 500, 400), color);
    ASSERT_TRUE(window);
    const QPoint inWindow(200, 800);
    // A window can be open before its contents are drawn, so this waits for its colour to reach
    // the screen itself.
    ASSERT_TRUE(waitForRootPixel(inWindow, color));
    const double screenHeight = 1080;
    const struct {
        const char* name;
        Rect remembered;
        Rect captured;
    } cases[] = {
        // Root y-down rows 600 to 1000 are y-up 80 to 480 on a 1080-pixel screen.
        {"on its screen", Rect(100, 150, 300, 200), Rect(100, 150, 300, 200)},
        {"reaching past the left edge", Rect(-150, 150, 300, 200), Rect(0, 150, 300, 200)},
        {"larger than the screen", Rect(-50, -50, 2000, 1200), Rect(0, 0, 1920, 1080)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty history, so a count of one and the front entry can only
        // come from its own capture.
        history.removeAll();
        RememberedAreas::setLastArea(platform::Defaults::standard(), c.remembered);

        run(AppCommand::capturePreviousArea);
        EXPECT_TRUE(overlay->requests().isEmpty());
        ASSERT_EQ(history.allMedia().size(), 1);
        const QImage image = lastImage();
        EXPECT_EQ(image.size(), QSize(int(c.captured.width()), int(c.captured.height())));
        // Turns the y-up rectangle into the y-down position of its top left corner. In the first
        // case maxY is 350 and the corner (100, 730), so the window's point (200, 800) is found at
        // (100, 70) in the picture.
        const QPoint top(int(c.captured.minX()), int(screenHeight - c.captured.maxY()));
        EXPECT_EQ(image.pixelColor(inWindow - top), color) << "the window where the placed area shows it";
    }
}

TEST_F(CaptureCoordinatorX11Test, PickedWindowIsCapturedAndNamedAfterItsOwner)
{
    const QColor color(20, 60, 220);
    auto window = ExternalTestWindow::open(QRect(700, 150, 400, 300), color, QStringLiteral("Picked window"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitForRootPixel(QPoint(900, 300), color));
    std::optional<WindowInfo> picked;
    // Listed once the window manager has taken the window on.
    ASSERT_TRUE(waitUntil([&] {
        for (const WindowInfo& info : WindowInfo::onScreen())
            if (info.id == window->windowID())
                picked = info;
        return picked.has_value();
    }));
    // The overlay will hand back the window exactly as the window list reported it, so its owner
    // can be compared with the recorded application.
    overlay->answer(SelectionOutcome::picked(*picked));

    run(AppCommand::captureWindow);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u' ').toStdString();
    ASSERT_EQ(overlay->requests().size(), 1);
    EXPECT_TRUE(overlay->requests()[0].windowMode);
    ASSERT_EQ(history.allMedia().size(), 1);
    const CaptureMedia media = history.allMedia().front();
    ASSERT_TRUE(media.appMetadata);
    EXPECT_EQ(media.appMetadata->window, QStringLiteral("Picked window"));
    EXPECT_EQ(media.appMetadata->app, picked->owner);
    const QImage image = lastImage();
    // The picture may be larger than the 400x300 client area, for example by the window manager's
    // frame, so only a lower limit is checked and the colour is read at the centre.
    EXPECT_GE(image.width(), 400);
    EXPECT_GE(image.height(), 300);
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), color);
    EXPECT_EQ(coordinator->quickAccess().cardMedia().size(), 1) << "the settings' card follows";
}

TEST_F(CaptureCoordinatorX11Test, OneShotCopyCaptureIsCutFromTheFrozenScreenAndNextCaptureFollowsTheSettings)
{
    overlay->answer(SelectionOutcome::area(Rect(10, 10, 200, 100)));
    run(AppCommand::captureAreaCopy);
    ASSERT_EQ(history.allMedia().size(), 1);
    ASSERT_FALSE(overlay->requests()[0].options.backdrops.empty()) << "the screen was frozen before the overlay";
    EXPECT_EQ(lastImage().size(), QSize(200, 100));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasUrls());
    // The settings in force would show a card, as the second capture below does. The copy command
    // brings its own actions and sets those aside for one capture.
    EXPECT_TRUE(coordinator->quickAccess().cardMedia().isEmpty());
    EXPECT_EQ(RememberedAreas::lastArea(platform::Defaults::standard()), Rect(10, 10, 200, 100));

    // The second area has another size but the same settings. Its single card shows that the
    // copy-only behaviour ended with the capture before it.
    overlay->answer(SelectionOutcome::area(Rect(10, 10, 50, 50)));
    run(AppCommand::captureArea);
    ASSERT_EQ(history.allMedia().size(), 2);
    EXPECT_EQ(coordinator->quickAccess().cardMedia().size(), 1);
}

TEST_F(CaptureCoordinatorX11Test, SecondCommandWhileACaptureRunsIsDropped)
{
    // Keeps the overlay open until release(), so the first capture is certain to be running when
    // the other two commands arrive.
    overlay->hold();
    coordinator->perform(AppCommand::captureArea);
    ASSERT_TRUE(waitUntil([&] { return overlay->isOpen(); }));
    coordinator->perform(AppCommand::captureFullscreen);
    coordinator->perform(AppCommand::capturePreviousArea);
    // No answer was set, so the held capture ends without a picture. Any entry or sound found
    // afterwards would have to come from the commands that should be dropped.
    overlay->release();
    ASSERT_TRUE(waitUntil([this] { return !coordinator->isBusy(); }));
    // A command that was queued instead of dropped would start only now, after the first has
    // ended. The extra wait gives it time to show itself.
    QTest::qWait(200);
    EXPECT_TRUE(history.allMedia().isEmpty());
    EXPECT_TRUE(sounds.isEmpty());
}

TEST_F(CaptureCoordinatorX11Test, SelfTimerCapturesAfterItsCountdownAndNotWhenCancelled)
{
    settings->modify([](CaptureSettings& s) { s.selfTimerSeconds = 0; });
    QElapsedTimer clock;
    clock.start();
    run(AppCommand::selfTimer);
    // Even a timer of zero seconds pauses before it captures, yet it makes no tick.
    EXPECT_GE(clock.elapsed(), 150);
    ASSERT_EQ(history.allMedia().size(), 1);
    EXPECT_EQ(lastImage().size(), QSize(1920, 1080));
    EXPECT_FALSE(sounds.contains(Sounds::Event::tick));

    settings->modify([](CaptureSettings& s) { s.selfTimerSeconds = 3; });
    sounds.clear();
    clock.restart();
    run(AppCommand::selfTimer);
    EXPECT_GE(clock.elapsed(), 3000);
    EXPECT_EQ(sounds, (QList<Sounds::Event>{Sounds::Event::tick, Sounds::Event::tick, Sounds::Event::tick,
                                            Sounds::Event::shutter}));
    ASSERT_EQ(history.allMedia().size(), 2);

    // The timer is still set to three seconds, which leaves time to cancel it. The first round
    // presses Escape, the second clicks the panel.
    for (const bool click : {false, true}) {
        coordinator->perform(AppCommand::selfTimer);
        CountdownPanel* panel = nullptr;
        // The test has no direct access to the panel, so it is looked up by type among the
        // top-level widgets. The visibility test passes over a panel of the round before that is
        // hidden but not yet deleted.
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* candidate = qobject_cast<CountdownPanel*>(widget); candidate && candidate->isVisible())
                    panel = candidate;
            return panel != nullptr;
        }));
        if (click)
            QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(20, 20));
        else
            QTest::keyClick(panel, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([this] { return !coordinator->isBusy(); }));
        EXPECT_EQ(history.allMedia().size(), 2) << "a cancelled timer captures nothing";
    }
}

TEST_F(CaptureCoordinatorX11Test, CommandToFileTimeOfAFullScreen)
{
    std::vector<qint64> times;
    for (int i = 0; i < 9; ++i) {
        const qsizetype before = history.allMedia().size();
        QElapsedTimer clock;
        clock.start();
        coordinator->perform(AppCommand::captureFullscreen);
        // The clock stops when the entry appears and not when the workflow ends, so whatever
        // follows the entry is left out of the time.
        ASSERT_TRUE(waitUntil([&] { return history.allMedia().size() == before + 1; }));
        times.push_back(clock.elapsed());
        // Starting the next round while this one is busy would drop its command, and the wait for
        // a new entry would fail.
        ASSERT_TRUE(waitUntil([this] { return !coordinator->isBusy(); }));
    }
    std::sort(times.begin(), times.end());
    std::printf("command to written 1920x1080 file: median %lld ms (min %lld, max %lld)\n",
                static_cast<long long>(times[times.size() / 2]), static_cast<long long>(times.front()),
                static_cast<long long>(times.back()));
    // With nine sorted times the median is at index 4, so up to four slow runs on a busy machine
    // cannot fail the test by themselves.
    EXPECT_LT(times[times.size() / 2], 2000);
}

} // namespace
