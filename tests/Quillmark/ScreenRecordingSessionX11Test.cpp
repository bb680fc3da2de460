// ctest-labels: x11 media
// Recording sessions on the test display, driven through the coordinator as the tray and the
// controls panel drive them, with the real recorder, countdown and frame.
#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureHistory/HistoryPersistence.h"
#include "CaptureHistory/MediaRecovery.h"
#include "Localization/L10n.h"
#include "Platform/CoordinateSpace.h"
#include "Platform/Defaults.h"
#include "Platform/FrameSource.h"
#include "Platform/PreciseSleep.h"
#include "Platform/Screens.h"
#include "Quillmark/Capture/CaptureCoordinator.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Capture/Countdown.h"
#include "Quillmark/QuickAccess/HoverTrackingView.h"
#include "Quillmark/QuickAccess/PinController.h"
#include "Quillmark/QuickAccess/PinnedWindow.h"
#include "Quillmark/QuickAccess/QuickAccessController.h"
#include "Quillmark/Recording/RecordingFrameWindow.h"
#include "Quillmark/Recording/ScreenRecordingSession.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "RecordingKit/GIFExporter.h"
#include "RecordingKit/RecordingGeometry.h"
#include "RecordingKit/RecordingRepair.h"
#include "RecordingKit/VideoInfo.h"
#include "support/AnimatedWindow.h"
#include "support/FileSizeLimit.h"
#include "support/MediaProbe.h"
#include "support/PrivateSoundServer.h"
#include "support/ScriptedOverlay.h"
#include "support/SelfProcess.h"
#include "support/TestEnvironment.h"
#include "support/ToneReading.h"
#include "support/X11TestWindow.h"

#include <QApplication>
#include <QDir>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <sys/prctl.h>
#include <unistd.h>

using namespace pelmot;
using namespace pelmot::test;
using namespace std::chrono_literals;

namespace {

class English : public ::testing::Environment {
public:
    void SetUp() override { L10n::setLanguage(AppLanguage::en); }
};
[[maybe_unused]] const auto* const english = ::testing::AddGlobalTestEnvironment(new English);

void runFor(std::chrono::milliseconds duration)
{
    waitUntil([] { return false; }, duration);
}

constexpr const char* recordGIFUntilKilledVariable = "PELMOT_TEST_RECORD_GIF_UNTIL_KILLED";

// The body of a second process that records a GIF of the area "x y width height" (Qt's global
// pixels) as the application does, with the settings the test saved, until it is killed. It says
// "recording" once the recording runs.
[[noreturn]] void recordGIFUntilKilled(const char* description)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int x = 0, y = 0, width = 0, height = 0;
    if (std::sscanf(description, "%d %d %d %d", &x, &y, &width, &height) < 4)
        _exit(2);
    int argc = 1;
    char name[] = "recorder";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelmot"));
    QSocketNotifier parentGone(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&parentGone, &QSocketNotifier::activated, [] { _exit(0); });
    SettingsStore settings(platform::Defaults::standard());
    CaptureHistoryStore history;
    CaptureCoordinator coordinator(settings, history);
    coordinator.services().present = [](const CaptureError&) { _exit(3); };
    coordinator.restartRecording(fromQtRect(QRectF(x, y, width, height), platform::Screens::primaryHeight()), true,
                                 std::nullopt);
    QTimer running;
    QObject::connect(&running, &QTimer::timeout, [&] {
        if (!coordinator.recording() || !coordinator.recording()->isRunning())
            return;
        running.stop();
        std::printf("recording\n");
        std::fflush(stdout);
    });
    running.start(20);
    QApplication::exec();
    _exit(0);
}

// Runs before main: in the recording process, main never starts.
const bool recordGIFUntilKilledChecked = [] {
    if (const char* description = std::getenv(recordGIFUntilKilledVariable))
        recordGIFUntilKilled(description);
    return true;
}();

template <typename Window>
int visible()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<Window*>(widget) && widget->isVisible())
            ++count;
    return count;
}

QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files); }

// The real capture of the display that ends by itself a little after it started, as one does when
// the display goes away.
class EndingFrameSource final : public platform::FrameSource {
public:
    ~EndingFrameSource() override { stop(); }

    std::expected<void, QString> start(const platform::FrameSourceSettings& settings,
                                       std::function<void(platform::CapturedFrame)> onFrame,
                                       std::function<void(const QString&)> onFailure) override
    {
        auto started = m_real->start(settings, std::move(onFrame), {});
        if (started)
            m_ender = std::thread([this, onFailure = std::move(onFailure)] {
                std::this_thread::sleep_for(800ms);
                m_real->stop();
                onFailure(QStringLiteral("the display went away"));
            });
        return started;
    }

    void stop() override
    {
        if (m_ender.joinable())
            m_ender.join();
        m_real->stop();
    }

private:
    std::unique_ptr<platform::FrameSource> m_real = platform::FrameSource::create();
    std::thread m_ender;
};

// A capture of the display that starts and then never delivers a picture.
class SilentFrameSource final : public platform::FrameSource {
public:
    std::expected<void, QString> start(const platform::FrameSourceSettings&, std::function<void(platform::CapturedFrame)>,
                                       std::function<void(const QString&)>) override
    {
        return {};
    }
    void stop() override {}
};

// Stands for a bubble on screen: counts how many are open.
class CountedWindow final : public RecordingWindow {
public:
    explicit CountedWindow(int& open) : m_open(open) { ++m_open; }
    void close() override { --m_open; }

private:
    int& m_open;
};

// A black window that flashes white for a moment at each of `times`, while another program plays
// a click at each of them.
class FlashesAndClicks final : public QRasterWindow {
public:
    FlashesAndClicks(const QRect& geometry, std::vector<double> times)
        : m_times(std::move(times))
    {
        setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setGeometry(geometry);
        show();
    }

    bool makeClicks() { return test::makeClicks(m_clicks, m_times, m_times.back() + 0.2); }

    // Starts both; returns once they have ended.
    bool play()
    {
        m_player.start(QStringLiteral("paplay"), {m_clicks});
        for (const double time : m_times) {
            const auto at = std::chrono::milliseconds(std::llround(time * 1000));
            QTimer::singleShot(at, Qt::PreciseTimer, this, [this] { light(true); });
            QTimer::singleShot(at + 80ms, Qt::PreciseTimer, this, [this] { light(false); });
        }
        return waitUntil([this] { return m_player.state() == QProcess::NotRunning && !m_lit; }, 10s);
    }

    ~FlashesAndClicks() override
    {
        m_player.kill();
        m_player.waitForFinished();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), m_lit ? Qt::white : Qt::black); }

private:
    void light(bool lit)
    {
        m_lit = lit;
        update();
    }

    std::vector<double> m_times;
    QString m_clicks = isolatedRoot() + QStringLiteral("/clicks.wav");
    QProcess m_player;
    bool m_lit = false;
};

// Seconds at which a recording shows a window's flashes begin.
std::vector<double> flashesIn(const QString& video)
{
    std::vector<double> flashes;
    bool lit = false;
    for (const auto& [time, image] : shownPictures(video)) {
        const bool bright = qGray(image.pixel(image.width() / 2, image.height() / 2)) > 128;
        if (bright && !lit)
            flashes.push_back(time);
        lit = bright;
    }
    return flashes;
}

class ScreenRecordingSessionX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(HistoryPersistence::mediaFolder()).removeRecursively();
        settings = std::make_unique<SettingsStore>(platform::Defaults::standard());
        settings->reset();
        settings->modify([](CaptureSettings& s) {
            s.showCountdown = false;
            s.transcribeRecordings = false;
            s.afterRecording = AfterCaptureActions{};
            s.fileNameTemplate.format = QStringLiteral("Clip {counter}");
        });
        coordinator = std::make_unique<CaptureCoordinator>(*settings, history);
        CaptureServices& services = coordinator->services();
        services.playSound = [this](Sounds::Event event) { sounds.append(event); };
        services.toast = [this](const QString& message, const QString&) { toasts.append(message); };
        services.present = [this](const CaptureError& error) {
            errors.append(error.message);
            alertTitles.append(error.title);
            recordingAtAlert = coordinator->recording();
        };
        services.askName = [](const QString& name) { return std::optional(name); };
        services.makeRecordingSession = [this](Rect area, bool gif, std::optional<AppMetadata> source,
                                               RecordingHost host) -> std::shared_ptr<RecordingSession> {
            auto session =
                RecordingSession::make<ScreenRecordingSession>(area, gif, std::move(source), std::move(host), parts);
            sessions.append(session);
            return session;
        };
        coordinator->onRecordingChange = [this](RecordingSession* session) { recordingChanges.append(session); };

        window = std::make_unique<AnimatedWindow>(QRect(200, 150, 401, 301));
        window->show();
        ASSERT_TRUE(waitUntil([this] { return window->isExposed(); }));
        area = fromQtRect(QRectF(window->geometry()), platform::Screens::primaryHeight());
    }

    void TearDown() override
    {
        if (coordinator->recording())
            QCoro::waitFor(coordinator->recording()->cancel());
        coordinator.reset();
    }

    RecordingSession* startRecording(bool gif, std::optional<AppMetadata> source = {})
    {
        coordinator->restartRecording(area, gif, std::move(source));
        if (!waitUntil([this] { return coordinator->recording() && coordinator->recording()->isRunning(); }, 15s))
            return nullptr;
        return coordinator->recording();
    }

    bool waitForEnd() { return waitUntil([this] { return !coordinator->recording(); }, 60s); }

    CaptureHistoryStore history;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<CaptureCoordinator> coordinator;
    RecordingSessionParts parts = RecordingSessionParts::standard();
    std::unique_ptr<AnimatedWindow> window;
    Rect area;
    // Held by the test as well, so that a finished session can still be asked to restart.
    QList<std::shared_ptr<RecordingSession>> sessions;
    QList<Sounds::Event> sounds;
    QStringList toasts;
    QStringList errors;
    QStringList alertTitles;
    QList<RecordingSession*> recordingChanges;
    RecordingSession* recordingAtAlert = nullptr;
};

TEST_F(ScreenRecordingSessionX11Test, StoppingTwiceGivesOneFileOneSoundAndOneReport)
{
    const auto asked = std::chrono::steady_clock::now();
    RecordingSession* session = startRecording(false, AppMetadata{.app = QStringLiteral("Editor"), .window = {}, .bundleID = {}, .bundleURL = {}});
    ASSERT_TRUE(session);
    EXPECT_EQ(visible<RecordingFrameWindow>(), 4) << "the frame's four sides";
    EXPECT_EQ(recordingChanges, QList<RecordingSession*>{session});
    runFor(1200ms);
    session->togglePause();
    EXPECT_TRUE(session->isPaused());
    session->togglePause();
    EXPECT_FALSE(session->isPaused()) << "toggled twice, it records again";

    const double held = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    auto first = session->stop();
    auto second = session->stop();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(visible<RecordingFrameWindow>(), 0);
    EXPECT_EQ(sounds, (QList<Sounds::Event>{Sounds::Event::startRecording, Sounds::Event::stopRecording}));
    EXPECT_EQ(recordingChanges, (QList<RecordingSession*>{session, nullptr}));
    ASSERT_EQ(history.allMedia().size(), 1);
    const CaptureMedia& media = history.allMedia().front();
    EXPECT_EQ(media.url.toLocalFile(), HistoryPersistence::mediaFolder() + QStringLiteral("/Clip 1.mp4"));
    EXPECT_EQ(media.appMetadata->app, QStringLiteral("Editor"));
    const auto probed = probeMedia(media.url.toLocalFile());
    ASSERT_TRUE(probed);
    // As long as the session was held, however much longer than asked a busy machine made that.
    EXPECT_GE(probed->duration, 0.8);
    EXPECT_LE(probed->duration, held + 0.4);
    ASSERT_TRUE(media.duration);
    const QStringList clock = media.duration->split(u':');
    ASSERT_EQ(clock.size(), 2) << media.duration->toStdString();
    EXPECT_NEAR(clock[0].toInt() * 60 + clock[1].toInt(), probed->duration, 0.6) << "the record tells the file's length";
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(ScreenRecordingSessionX11Test, DeletingDuringTheCountdownEndsTheStartThereAndLeavesNothing)
{
    settings->modify([](CaptureSettings& s) { s.showCountdown = true; });
    coordinator->restartRecording(area, false, std::nullopt);
    ASSERT_TRUE(waitUntil([] { return visible<CountdownPanel>() == 1; }));
    RecordingSession* session = coordinator->recording();
    ASSERT_TRUE(session);
    auto cancelling = session->cancel();
    EXPECT_EQ(coordinator->recording(), nullptr);
    EXPECT_TRUE(waitUntil([] { return visible<CountdownPanel>() == 0; }, 1s)) << "the countdown closes at once";
    // Longer than the countdown would have run: no recorder, window or file turns up afterwards.
    runFor(3500ms);
    EXPECT_EQ(coordinator->recording(), nullptr);
    EXPECT_EQ(visible<RecordingFrameWindow>(), 0);
    EXPECT_TRUE(sounds.isEmpty());
    EXPECT_TRUE(filesIn(HistoryPersistence::mediaFolder()).isEmpty());
    EXPECT_EQ(settings->value().fileNameTemplate.nextCounter, 1) << "no file was named";
    EXPECT_EQ(recordingChanges, (QList<RecordingSession*>{session, nullptr}));
    EXPECT_TRUE(history.allMedia().isEmpty());
}

TEST_F(ScreenRecordingSessionX11Test, AGIFRecordingBecomesAGIFAndItsVideoGoes)
{
    RecordingSession* session = startRecording(true);
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->cameraOn());
    const QString video = *static_cast<ScreenRecordingSession*>(session)->outputURL();
    runFor(1000ms);
    session->stop();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Converting to GIF…")});
    ASSERT_EQ(history.allMedia().size(), 1);
    const QString gif = history.allMedia().front().url.toLocalFile();
    EXPECT_EQ(gif, HistoryPersistence::mediaFolder() + QStringLiteral("/Clip 1.gif"));
    QFile file(gif);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(6).startsWith("GIF8"));
    EXPECT_FALSE(QFileInfo::exists(video)) << "the video it was made from is deleted";
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// A GIF recording killed on its way comes back at the next start as the video it is, where the GIF
// was to go and under the name the template gives the recording.
TEST_F(ScreenRecordingSessionX11Test, AGIFRecordingKilledOnItsWayComesBackUnderItsTemplateName)
{
    const QString saved = isolatedPath(QStringLiteral("GIFs"));
    QDir(saved).removeRecursively();
    settings->modify([&](CaptureSettings& s) {
        s.afterRecording.save = true;
        s.saveFolder = QUrl::fromLocalFile(saved);
    });
    const QRect pixels = window->geometry();
    const std::string description =
        QStringLiteral("%1 %2 %3 %4").arg(pixels.x()).arg(pixels.y()).arg(pixels.width()).arg(pixels.height()).toStdString();
    {
        auto recording = SelfProcess::start(recordGIFUntilKilledVariable, description, 30s);
        ASSERT_TRUE(recording);
        ASSERT_EQ(recording->firstLine(), "recording\n");
        // Killed once the video holds a whole fragment.
        ASSERT_TRUE(waitUntil([&] {
            const QStringList videos = QDir(saved).entryList({QStringLiteral(".Pelmot-*.mp4")}, QDir::Files | QDir::Hidden);
            return videos.size() == 1 && MediaRecovery::isWholeVideo(saved + "/" + videos.front());
        }, 30s));
        ::kill(pid_t(recording->pid()), SIGKILL);
    }

    const QList<CaptureMedia> listed =
        HistoryPersistence::load(std::nullopt, QDateTime::currentDateTimeUtc(), {repairRecording, {}, VideoInfo::duration});
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.front().url.fileName().toStdString(), "Clip 1.mp4");
    EXPECT_EQ(QDir(saved).entryList(QDir::Files | QDir::Hidden).join(u'\n').toStdString(), "Clip 1.mp4");
    const auto probed = probeMedia(saved + QStringLiteral("/Clip 1.mp4"));
    ASSERT_TRUE(probed);
    // The length of what was kept, as the card and the history show it.
    ASSERT_TRUE(listed.front().duration);
    const QStringList clock = listed.front().duration->split(u':');
    ASSERT_EQ(clock.size(), 2) << listed.front().duration->toStdString();
    EXPECT_NEAR(clock[0].toInt() * 60 + clock[1].toInt(), probed->duration, 0.6);
}

// As the application ends nothing is converted and nobody is asked for a name: the GIF's video
// is kept under the name the GIF would have had, listed, and none of the after-recording actions
// run; so is the video of a user's stop that was still under way.
TEST_F(ScreenRecordingSessionX11Test, AGIFRecordingStoppedAsTheApplicationQuitsKeepsItsVideoUnderItsName)
{
    int conversions = 0;
    parts.exportGIF = [&](const QString&, const QString&, double, double, double,
                          std::stop_token) -> std::expected<void, RecordingError> {
        ++conversions;
        return {};
    };
    bool asked = false;
    coordinator->services().askName = [&](const QString& name) {
        asked = true;
        return std::optional(name);
    };
    settings->modify([](CaptureSettings& s) {
        s.askForNameAfterCapture = true;
        s.afterRecording.showQuickAccess = true;
    });
    const struct {
        const char* what;
        bool gif;
        bool userStoppedFirst;
        const char* keptAs;
    } cases[] = {{"a GIF recording", true, false, "/Clip 1.mp4"},
                 {"a video whose stop is under way", false, true, nullptr},
                 // The template's counter: the third recording of the test.
                 {"a GIF whose stop is under way", true, true, "/Clip 3.mp4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool userStoppedFirst = c.userStoppedFirst;
        history.removeAll();
        RecordingSession* session = startRecording(c.gif);
        ASSERT_TRUE(session);
        // A video's name is asked for at its start.
        asked = false;
        const QString recorded = *static_cast<ScreenRecordingSession*>(session)->outputURL();
        runFor(800ms);
        if (userStoppedFirst)
            session->stop();
        QCoro::waitFor(coordinator->stopRecordingForQuit());
        EXPECT_EQ(coordinator->recording(), nullptr);
        ASSERT_EQ(history.allMedia().size(), 1);
        const QString kept = history.allMedia().front().url.toLocalFile();
        EXPECT_TRUE(probeMedia(kept));
        EXPECT_FALSE(asked);
        EXPECT_TRUE(coordinator->quickAccess().cardMedia().isEmpty());
        if (c.gif) {
            EXPECT_EQ(kept, HistoryPersistence::mediaFolder() + QString::fromLatin1(c.keptAs));
            EXPECT_FALSE(QFileInfo::exists(recorded));
        } else {
            EXPECT_EQ(kept, recorded) << "the stop under way handed its file over";
        }
    }
    EXPECT_EQ(conversions, 0);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// The end that comes while a GIF is being made stops the conversion rather than waiting for it, and
// keeps the video under the GIF's name as an end before the conversion does, with nothing to tell.
TEST_F(ScreenRecordingSessionX11Test, TheApplicationsEndStopsAGIFConversionUnderWay)
{
    std::atomic<bool> converting = false;
    parts.exportGIF = [&](const QString&, const QString&, double, double, double,
                          std::stop_token stop) -> std::expected<void, RecordingError> {
        converting = true;
        // A conversion longer than any test: only the stop ends it.
        std::mutex mutex;
        std::unique_lock lock(mutex);
        std::condition_variable_any().wait_for(lock, stop, 300s, [] { return false; });
        return std::unexpected(RecordingError(QStringLiteral("Can’t convert the recording to GIF.")));
    };
    RecordingSession* session = startRecording(true);
    ASSERT_TRUE(session);
    const QString video = *static_cast<ScreenRecordingSession*>(session)->outputURL();
    runFor(800ms);
    session->stop();
    ASSERT_TRUE(waitUntil([&] { return converting.load(); }));
    QElapsedTimer ending;
    ending.start();
    QCoro::waitFor(coordinator->stopRecordingForQuit());
    EXPECT_LT(ending.elapsed(), 2000);
    EXPECT_EQ(coordinator->recording(), nullptr);
    ASSERT_EQ(history.allMedia().size(), 1);
    const QString kept = history.allMedia().front().url.toLocalFile();
    EXPECT_EQ(kept, HistoryPersistence::mediaFolder() + QStringLiteral("/Clip 1.mp4"));
    EXPECT_TRUE(probeMedia(kept));
    EXPECT_FALSE(QFileInfo::exists(video));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// A disk that runs full while the GIF is being made: the video takes the GIF's place and name, and
// the alert says, in the interface language, why there is no GIF and what there is instead.
TEST_F(ScreenRecordingSessionX11Test, AFailedGIFConversionSaysWhyAndKeepsTheVideoUnderTheGIFsName)
{
    parts.exportGIF = [](const QString& video, const QString& gif, double fps, double maxWidth, double seconds,
                         std::stop_token stop) {
        const FileSizeLimit full(4096);
        return GIFExporter::convert(video, gif, fps, maxWidth, seconds, stop);
    };
    const struct {
        AppLanguage language;
        const char* alert;
    } cases[] = {
        {AppLanguage::en, "Can’t convert the recording to GIF: the file is larger than its disk or the system allows. "
                          "The video is kept instead of the GIF, as “Clip 1.mp4”."},
        {AppLanguage::uk, "Не вдається перетворити запис на GIF: файл завеликий для його диска або системи. "
                          "Замість GIF збережено відео «Clip 1.mp4»."},
    };
    const auto english = qScopeGuard([] { L10n::setLanguage(AppLanguage::en); });
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.language));
        L10n::setLanguage(c.language);
        QDir(HistoryPersistence::mediaFolder()).removeRecursively();
        history.removeAll();
        errors.clear();
        settings->modify([](CaptureSettings& s) { s.fileNameTemplate.nextCounter = 1; });
        RecordingSession* session = startRecording(true);
        ASSERT_TRUE(session);
        const QString video = *static_cast<ScreenRecordingSession*>(session)->outputURL();
        runFor(800ms);
        session->stop();
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(errors, QStringList{QString::fromUtf8(c.alert)});
        ASSERT_EQ(history.allMedia().size(), 1);
        const QString kept = history.allMedia().front().url.toLocalFile();
        EXPECT_EQ(kept, HistoryPersistence::mediaFolder() + QStringLiteral("/Clip 1.mp4"));
        EXPECT_TRUE(probeMedia(kept));
        EXPECT_FALSE(QFileInfo::exists(video));
        EXPECT_EQ(filesIn(HistoryPersistence::mediaFolder()), QStringList{QStringLiteral("Clip 1.mp4")})
            << "no GIF, whole or in part";
    }
}

// A recording whose export location cannot be made, from the start or, for a GIF, since the
// setting changed to it while recording: the video is kept where the history lists it, under the
// name the GIF would have had, and once it is listed the alert names the folder.
TEST_F(ScreenRecordingSessionX11Test, ARecordingWhoseFolderCannotBeMadeKeepsItsVideoInTheHistory)
{
    const QString blocker = isolatedPath(QStringLiteral("Desktop"));
    const QString folder = blocker + QStringLiteral("/GIFs");
    const struct {
        const char* what;
        bool gif;
        bool fromTheStart;
    } cases[] = {
        {"a GIF blocked from the start", true, true},
        {"a GIF sent there while recording", true, false},
        {"a video blocked from the start", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool fromTheStart = c.fromTheStart;
        QDir(HistoryPersistence::mediaFolder()).removeRecursively();
        QDir(blocker).removeRecursively();
        QFile::remove(blocker);
        history.removeAll();
        errors.clear();
        alertTitles.clear();
        toasts.clear();
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("the user's") > 0);
        file.close();
        const auto sendThere = [&] {
            settings->modify([&](CaptureSettings& s) {
                s.afterRecording.save = true;
                s.saveFolder = QUrl::fromLocalFile(folder);
            });
        };
        settings->modify([](CaptureSettings& s) {
            s.afterRecording.save = false;
            s.fileNameTemplate.nextCounter = 1;
        });
        if (fromTheStart)
            sendThere();
        RecordingSession* session = startRecording(c.gif);
        ASSERT_TRUE(session);
        const QString video = *static_cast<ScreenRecordingSession*>(session)->outputURL();
        if (!fromTheStart)
            sendThere();
        runFor(800ms);
        session->stop();
        ASSERT_TRUE(waitForEnd());

        ASSERT_EQ(history.allMedia().size(), 1);
        const QString kept = history.allMedia().front().url.toLocalFile();
        EXPECT_EQ(kept, HistoryPersistence::mediaFolder() + QStringLiteral("/Clip 1.mp4"));
        EXPECT_TRUE(probeMedia(kept));
        EXPECT_TRUE(history.allMedia().front().duration);
        if (c.gif) {
            EXPECT_FALSE(QFileInfo::exists(video));
        }
        EXPECT_TRUE(toasts.isEmpty()) << "nothing is converted";
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.front().contains(u'“' + folder + u'”')) << errors.front().toStdString();
        EXPECT_TRUE(errors.front().endsWith(QStringLiteral("The recording is kept in the capture history.")))
            << errors.front().toStdString();
        EXPECT_EQ(alertTitles, QStringList{QStringLiteral("Not saved to the export location")});
        QFile theirs(blocker);
        ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
        EXPECT_EQ(theirs.readAll(), QByteArray("the user's"));
    }
}

// A save folder whose disk is full from the start or runs full while recording: the recording goes
// on in the private media folder, whole, is listed from there, and the alert says why in the
// interface language and names the folder. The full folder keeps nothing of it.
TEST_F(ScreenRecordingSessionX11Test, ARecordingWhoseSaveFolderRunsFullIsKeptWholeInTheHistory)
{
    const QString folder = isolatedPath(QStringLiteral("Full disk"));
    const struct {
        const char* what;
        bool gif;
        qint64 room;
    } cases[] = {
        {"a video, full from the start", false, 0},
        {"a video, full on the way", false, 20'000},
        {"a GIF, full on the way", true, 20'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(HistoryPersistence::mediaFolder()).removeRecursively();
        QDir(folder).removeRecursively();
        history.removeAll();
        errors.clear();
        alertTitles.clear();
        const qint64 room = c.room;
        parts.recorderEnvironment = [folder, room] {
            RecorderEnvironment environment = RecorderEnvironment::system();
            environment.hasRoom = [folder, room](const QString& path, qint64 size) {
                return !path.startsWith(folder + u'/') || size <= room;
            };
            return environment;
        };
        settings->modify([&](CaptureSettings& s) {
            s.afterRecording.save = true;
            s.saveFolder = QUrl::fromLocalFile(folder);
            s.fileNameTemplate.nextCounter = 1;
        });
        auto* session = static_cast<ScreenRecordingSession*>(startRecording(c.gif));
        ASSERT_TRUE(session);
        runFor(1500ms);
        session->stop();
        ASSERT_TRUE(waitForEnd());

        ASSERT_EQ(history.allMedia().size(), 1);
        const CaptureMedia& media = history.allMedia().front();
        EXPECT_EQ(media.url.toLocalFile(), HistoryPersistence::mediaFolder() + QStringLiteral("/Clip 1.mp4"));
        const auto probed = probeMedia(media.url.toLocalFile());
        ASSERT_TRUE(probed);
        EXPECT_GE(probed->duration, 1.2) << "nothing of it was lost";
        EXPECT_TRUE(media.duration);
        EXPECT_EQ(errors, QStringList{QStringLiteral("The disk of the folder “") + folder
                                      + QStringLiteral("” is full. The recording is kept in the capture history.")});
        EXPECT_EQ(alertTitles, QStringList{QStringLiteral("Not saved to the export location")});
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(ScreenRecordingSessionX11Test, ACaptureThatEndsByItselfIsFinishedAndReported)
{
    parts.recorderEnvironment = [] {
        RecorderEnvironment environment = RecorderEnvironment::system();
        environment.makeFrameSource = [] { return std::make_unique<EndingFrameSource>(); };
        return environment;
    };
    ASSERT_TRUE(startRecording(false));
    ASSERT_TRUE(waitForEnd()) << "the session finishes without the user";
    EXPECT_EQ(visible<RecordingFrameWindow>(), 0);
    ASSERT_EQ(history.allMedia().size(), 1);
    EXPECT_TRUE(probeMedia(history.allMedia().front().url.toLocalFile()));
    ASSERT_TRUE(waitUntil([this] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors, QStringList{QStringLiteral("The recording stopped by itself: the display went away")});
}

TEST_F(ScreenRecordingSessionX11Test, ARecorderThatCannotStartLeavesNothingButItsAlert)
{
    area = Rect(9000, 9000, 200, 100);
    coordinator->restartRecording(area, false, std::nullopt);
    ASSERT_TRUE(waitUntil([this] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors, QStringList{QStringLiteral("The selected area isn’t on any display.")});
    EXPECT_EQ(coordinator->recording(), nullptr);
    EXPECT_EQ(recordingChanges.back(), nullptr);
    EXPECT_EQ(visible<RecordingFrameWindow>(), 0);
    EXPECT_TRUE(filesIn(HistoryPersistence::mediaFolder()).isEmpty());
}

// Whether a capture records from the input `source` of the sound server.
bool recordedFrom(const QString& source)
{
    const auto listed = [](const char* what) {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QString::fromLatin1(what)});
        pactl.waitForFinished();
        QList<QStringList> rows;
        for (const QString& line : QString::fromLocal8Bit(pactl.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
            rows.append(line.split(u'\t'));
        return rows;
    };
    for (const QStringList& input : listed("sources"))
        if (input.size() > 1 && input[1] == source)
            return std::ranges::any_of(listed("source-outputs"),
                                       [&input](const QStringList& capture) { return capture.value(1) == input[0]; });
    return false;
}

// A microphone that cannot be had, for want of a sound server or because the one chosen was
// unplugged, before the area was chosen or while it was, ends the start with its alert in the
// interface language: the program goes on and no file is left. The sound server would have moved a
// capture of a microphone unplugged to the computer's sound.
TEST_F(ScreenRecordingSessionX11Test, AMicrophoneThatCannotBeHadEndsTheStartWithItsAlert)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no test sound server";
    const PrivateSoundServer sound;
    ASSERT_TRUE(sound.ready()) << "the test's own sound server did not start";
    ASSERT_TRUE(sound.fallBackToTheOutput());
    const QString unplugged = sound.unpluggedInput();
    ASSERT_FALSE(unplugged.isEmpty());
    const auto pluggedUntilChosen = sound.plugInput(QStringLiteral("chosen_mic"));
    ASSERT_TRUE(pluggedUntilChosen);
    ScriptedOverlay overlay(coordinator->services());
    struct Case {
        const char* name;
        std::optional<QString> microphone;
        bool serverAbsent;
        // Unplugged while the area is being chosen.
        const PrivateSoundServer::Input* unpluggedThen;
        AppLanguage language;
        const char* alert;
        const char* title;
    };
    const Case cases[] = {
        {"no sound server", std::nullopt, true, nullptr, AppLanguage::en,
         "The microphone couldn’t be started: Connection refused", "Recording failed"},
        {"the chosen microphone unplugged", unplugged, false, nullptr, AppLanguage::uk,
         "Не вдалося ввімкнути мікрофон: No such entity", "Не вдалося записати екран"},
        {"the chosen microphone unplugged while the area is chosen", pluggedUntilChosen->name, false,
         &*pluggedUntilChosen, AppLanguage::en, "The microphone couldn’t be started: No such entity", "Recording failed"},
    };
    const auto english = qScopeGuard([] { L10n::setLanguage(AppLanguage::en); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        L10n::setLanguage(c.language);
        std::optional<AbsentSoundServer> absent;
        if (c.serverAbsent)
            absent.emplace();
        errors.clear();
        alertTitles.clear();
        recordingChanges.clear();
        settings->modify([&c](CaptureSettings& s) {
            s.recordMicrophone = true;
            s.microphoneDeviceID = c.microphone;
        });
        overlay.answer(SelectionOutcome::record(area, false));
        overlay.hold();
        coordinator->perform(AppCommand::recordScreen);
        ASSERT_TRUE(waitUntil([&] { return overlay.isOpen(); }));
        if (c.unpluggedThen) {
            ASSERT_TRUE(waitUntil([&] { return recordedFrom(c.unpluggedThen->name); }))
                << "the microphone is recorded from as the area is chosen";
            ASSERT_TRUE(c.unpluggedThen->unplug());
        }
        overlay.release();
        ASSERT_TRUE(waitUntil([this] { return recordingChanges.size() == 2; }, 15s));
        EXPECT_EQ(errors, QStringList{QString::fromUtf8(c.alert)});
        EXPECT_EQ(alertTitles, QStringList{QString::fromUtf8(c.title)});
        EXPECT_EQ(coordinator->recording(), nullptr);
        EXPECT_EQ(visible<RecordingFrameWindow>(), 0);
        EXPECT_TRUE(sounds.isEmpty()) << "nothing was recorded";
        EXPECT_TRUE(QDir(HistoryPersistence::mediaFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

// A chosen microphone unplugged during the recording is not replaced by the input the sound server
// falls back to, here the computer's sound: the recording goes on, keeps the voice heard before,
// and its microphone track is silent from the unplug to the stop.
TEST_F(ScreenRecordingSessionX11Test, AChosenMicrophoneUnpluggedDuringTheRecordingFallsSilent)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no test sound server";
    const PrivateSoundServer sound;
    ASSERT_TRUE(sound.ready()) << "the test's own sound server did not start";
    ASSERT_TRUE(sound.fallBackToTheOutput());
    const auto microphone = sound.plugInput(QStringLiteral("chosen_mic"));
    ASSERT_TRUE(microphone);
    const QString voice = isolatedRoot() + QStringLiteral("/voice.wav");
    const QString computer = isolatedRoot() + QStringLiteral("/computer.wav");
    ASSERT_TRUE(makeTone(voice, 440, 20));
    ASSERT_TRUE(makeTone(computer, 1000, 20));
    QProcess speaking;
    QProcess playing;
    const auto players = qScopeGuard([&] {
        for (QProcess* player : {&speaking, &playing}) {
            player->kill();
            player->waitForFinished();
        }
    });
    speaking.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + microphone->voice, voice});
    playing.start(QStringLiteral("paplay"), {computer});
    settings->modify([&](CaptureSettings& s) {
        s.recordMicrophone = true;
        s.microphoneDeviceID = microphone->name;
    });

    RecordingSession* session = startRecording(false);
    ASSERT_TRUE(session);
    runFor(1200ms);
    const double unpluggedAt = *session->elapsed();
    ASSERT_TRUE(microphone->unplug());
    runFor(1200ms);
    EXPECT_EQ(coordinator->recording(), session) << "the recording goes on";
    session->stop();
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    ASSERT_EQ(history.allMedia().size(), 1);
    const QString video = history.allMedia().front().url.toLocalFile();
    const auto probed = probeMedia(video);
    ASSERT_TRUE(probed);
    ASSERT_EQ(probed->count(QStringLiteral("audio")), 1);
    EXPECT_GT(probed->duration, unpluggedAt + 1.0) << "recorded to the stop";
    EXPECT_GT(audioLevel(video, 0, 0.3, unpluggedAt - 0.2), 0.02) << "the voice before the unplug";
    EXPECT_LT(audioLevel(video, 0, unpluggedAt + 0.2, probed->duration - 0.1), 0.001) << "silence after it";
}

// A sound server restarted during a recording, as a desktop restarts one that crashed, ends nothing
// and is no failure: the recording goes on with its picture, and each sound track is silent while
// the server is gone and carries its sound again, in its place, once the server is back.
TEST_F(ScreenRecordingSessionX11Test, ASoundServerRestartedDuringTheRecordingLeavesOnlyItsAbsenceSilent)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no test sound server";
    // Listened to by the recording alone, so that it tells when the recording's capture is back.
    PrivateSoundServer sound(PrivateSoundServer::Sink::unlistened);
    ASSERT_TRUE(sound.ready()) << "the test's own sound server did not start";
    const QString tone = isolatedRoot() + QStringLiteral("/computer.wav");
    ASSERT_TRUE(makeTone(tone, 1000, 20));
    QProcess player;
    const auto play = [&] {
        player.kill();
        player.waitForFinished();
        player.start(QStringLiteral("paplay"), {tone});
        return waitUntil([] { return PrivateSoundServer::programsPlaying() == 1; });
    };
    const auto stopPlaying = qScopeGuard([&] {
        player.kill();
        player.waitForFinished();
    });
    settings->modify([](CaptureSettings& s) {
        s.recordSystemAudio = true;
        s.recordMicrophone = true;
        s.microphoneDeviceID = QString::fromLatin1(PrivateSoundServer::toneInput);
        s.mixAudioTracks = false;
    });
    ASSERT_TRUE(play());

    RecordingSession* session = startRecording(false);
    ASSERT_TRUE(session);
    runFor(1000ms);
    const double goneAt = *session->elapsed();
    sound.kill();
    runFor(600ms);
    ASSERT_TRUE(sound.startAgain());
    const double backAt = *session->elapsed();
    // A null output renders far ahead for a player that came before any listener, and nobody
    // hears what it rendered meanwhile; a desktop's output catches up with a new listener at once.
    ASSERT_TRUE(waitUntil([] {
        return recordedFrom(QStringLiteral("test_sink.monitor"))
            && recordedFrom(QString::fromLatin1(PrivateSoundServer::toneInput));
    })) << "the captures are back";
    ASSERT_TRUE(play());
    const double playingAgainAt = *session->elapsed();
    runFor(1200ms);

    EXPECT_TRUE(coordinator->recording() == session && session->isRunning()) << "the recording goes on";
    session->stop();
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    ASSERT_EQ(history.allMedia().size(), 1);
    const QString video = history.allMedia().front().url.toLocalFile();
    const auto probed = probeMedia(video);
    ASSERT_TRUE(probed);
    ASSERT_EQ(probed->count(QStringLiteral("audio")), 2);
    EXPECT_GT(probed->duration, playingAgainAt + 1.0);
    // The window is painted on the test's thread, which its waits on the sound server hold up at
    // times; a picture that does not change is taken again every second.
    std::vector<double> pictures = videoPacketTimes(video);
    ASSERT_FALSE(pictures.empty());
    EXPECT_LT(pictures.front(), 0.05);
    pictures.push_back(probed->duration);
    for (std::size_t k = 1; k < pictures.size(); ++k)
        EXPECT_LT(pictures[k] - pictures[k - 1], 1.1) << "the picture goes on at " << pictures[k - 1] << " s";
    const struct {
        const char* name;
        // When the sound heard is back, in the file's time.
        double heardAgain;
    } tracks[] = {{"the computer's sound", playingAgainAt}, {"the microphone", backAt}};
    for (int track = 0; track < 2; ++track) {
        SCOPED_TRACE(tracks[track].name);
        EXPECT_GT(audioLevel(video, track, 0.3, goneAt - 0.2), 0.02) << "sound before the server went";
        EXPECT_LT(audioLevel(video, track, goneAt + 0.2, backAt - 0.1), 0.001) << "silence while it was gone";
        EXPECT_GT(audioLevel(video, track, tracks[track].heardAgain + 0.5, probed->duration - 0.2), 0.02)
            << "sound once it was back";
    }
}

// The sound capture armed while the area is chosen outlives a restart of the sound server meanwhile,
// and runs steadily again by the start: the recording has its sound from its first picture, not
// only once a capture begun at the start has been caught up with.
TEST_F(ScreenRecordingSessionX11Test, ASoundServerRestartedWhileTheAreaIsChosenLeavesTheRecordingItsFirstSound)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no test sound server";
    PrivateSoundServer sound(PrivateSoundServer::Sink::unlistened);
    ASSERT_TRUE(sound.ready()) << "the test's own sound server did not start";
    const QString tone = isolatedRoot() + QStringLiteral("/playing.wav");
    ASSERT_TRUE(makeTone(tone, 440, 20));
    QProcess player;
    const auto stopPlaying = qScopeGuard([&] {
        player.kill();
        player.waitForFinished();
    });
    settings->modify([](CaptureSettings& s) { s.recordSystemAudio = true; });
    ScriptedOverlay overlay(coordinator->services());
    overlay.answer(SelectionOutcome::record(area, false));
    overlay.hold();
    coordinator->perform(AppCommand::recordScreen);
    ASSERT_TRUE(waitUntil([&] { return overlay.isOpen() && recordedFrom(QStringLiteral("test_sink.monitor")); }));

    sound.kill();
    ASSERT_TRUE(sound.startAgain());
    ASSERT_TRUE(waitUntil([] { return recordedFrom(QStringLiteral("test_sink.monitor")); }))
        << "the armed capture is back";
    player.start(QStringLiteral("paplay"), {tone});
    ASSERT_TRUE(waitUntil([] { return PrivateSoundServer::programsPlaying() == 1; }));
    overlay.release();
    ASSERT_TRUE(waitUntil([this] { return coordinator->recording() && coordinator->recording()->isRunning(); }, 15s));
    runFor(1000ms);
    coordinator->recording()->stop();
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    ASSERT_EQ(history.allMedia().size(), 1);
    const std::vector<double> onsets = soundOnsets(audioSamples(history.allMedia().front().url.toLocalFile(), 0));
    ASSERT_EQ(onsets.size(), 1u) << "from the first picture on without a break";
    EXPECT_LE(onsets.front(), 0.05);
}

TEST_F(ScreenRecordingSessionX11Test, RestartThrowsTheRecordingAwayAndRecordsTheSameAreaAgain)
{
    const AppMetadata source{.app = QStringLiteral("Browser"), .window = {}, .bundleID = {}, .bundleURL = {}};
    RecordingSession* first = startRecording(false, source);
    ASSERT_TRUE(first);
    const QString firstFile = *static_cast<ScreenRecordingSession*>(first)->outputURL();
    runFor(500ms);
    first->restart();
    ASSERT_TRUE(waitUntil([&] {
        return coordinator->recording() && coordinator->recording() != first && coordinator->recording()->isRunning();
    }, 15s));
    auto* second = static_cast<ScreenRecordingSession*>(coordinator->recording());
    EXPECT_FALSE(QFileInfo::exists(firstFile)) << "the first recording is deleted";
    EXPECT_FALSE(second->gif());
    runFor(500ms);
    second->stop();
    ASSERT_TRUE(waitForEnd());
    ASSERT_EQ(history.allMedia().size(), 1);
    EXPECT_EQ(history.allMedia().front().appMetadata->app, QStringLiteral("Browser"));
    sessions.front()->restart();
    second->restart();
    runFor(200ms);
    EXPECT_EQ(sessions.size(), 2) << "a finished session restarts nothing";
    EXPECT_EQ(coordinator->recording(), nullptr);
}

TEST_F(ScreenRecordingSessionX11Test, TheCameraFollowsItsAccessAndItsToggle)
{
    int bubbles = 0;
    int asked = 0;
    // The user's answer once asked; nothing while never asked.
    std::optional<bool> answer;
    bool userAllows = false;
    parts.windows.camera = [&](Rect, const CaptureSettings&) { return std::make_unique<CountedWindow>(bubbles); };
    parts.windows.cameraAuthorized = [&] { return answer == true; };
    parts.windows.requestCameraAccess = [&]() -> QCoro::Task<bool> {
        ++asked;
        co_await platform::sleepPrecisely(50ms);
        if (!answer)
            answer = userAllows;
        co_return *answer;
    };
    settings->modify([](CaptureSettings& s) { s.recordCamera = true; });
    RecordingSession* session = startRecording(false);
    ASSERT_TRUE(session);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(session->cameraOn()) << "refused: the recording runs without a bubble";
    EXPECT_EQ(bubbles, 0);

    QList<bool> changes;
    QObject::connect(session, &RecordingSession::cameraOnChanged, [&](bool on) { changes.append(on); });
    answer.reset();
    userAllows = true;
    session->toggleCamera();
    EXPECT_FALSE(session->cameraOn()) << "nothing before the answer";
    ASSERT_TRUE(waitUntil([&] { return session->cameraOn(); }));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(bubbles, 1);
    session->toggleCamera();
    EXPECT_EQ(bubbles, 0);
    session->toggleCamera();
    EXPECT_EQ(bubbles, 1) << "allowed now: no second question";
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(changes, (QList<bool>{true, false, true}));
    session->stop();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(bubbles, 0) << "the teardown closes the bubble";
    EXPECT_FALSE(session->cameraOn());
}

TEST_F(ScreenRecordingSessionX11Test, AWholeScreenGetsNoFrame)
{
    area = platform::Screens::all().front().frame;
    RecordingSession* session = startRecording(false);
    ASSERT_TRUE(session);
    EXPECT_EQ(visible<RecordingFrameWindow>(), 0);
    runFor(500ms);
    session->stop();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(history.allMedia().size(), 1) << errors.join(u'\n').toStdString();
}

// Cards and pins standing over the area leave it wholly before the first frame and come back once
// the recording ends; a pin elsewhere stays where it is.
TEST_F(ScreenRecordingSessionX11Test, ARecordingHoldsNoPixelOfTheCardsOrPinsOverItsArea)
{
    const QColor plain(40, 110, 170);
    auto desk = ExternalTestWindow::open(QRect(1300, 500, 620, 580), plain);
    ASSERT_TRUE(desk);
    const QRect recorded = desk->clientArea().adjusted(10, 10, -10, -10);
    area = fromQtRect(QRectF(recorded), platform::Screens::primaryHeight());
    // The pointer, wherever the tests before this one left it, is no window of ours.
    settings->modify([](CaptureSettings& s) {
        s.quickAccessAutoClose = false;
        s.showCursorInRecordings = false;
    });

    QImage red(160, 100, QImage::Format_RGB32);
    red.fill(QColor(230, 30, 30));
    const QString picture = isolatedPath(QStringLiteral("card.png"));
    ASSERT_TRUE(red.save(picture));
    QuickAccessController& cards = coordinator->quickAccess();
    cards.show(CaptureMedia(QUrl::fromLocalFile(picture), QDateTime::currentDateTime()));
    cards.show(CaptureMedia(QUrl::fromLocalFile(picture), QDateTime::currentDateTime()));
    QImage magenta(200, 150, QImage::Format_RGB32);
    magenta.fill(QColor(220, 0, 220));
    PinController& pins = coordinator->pins();
    ASSERT_TRUE(pins.pin(magenta, true, true, true));
    ASSERT_TRUE(pins.pin(magenta, true, true, true));
    PinnedWindow* over = pins.windows().front();
    PinnedWindow* elsewhere = pins.windows().back();
    over->place(QRectF(recorded.topLeft() + QPoint(30, 30), QSizeF(200, 150)));
    elsewhere->place(QRectF(100, 600, 200, 150));
    const auto shownWithin = [&](const QWidget& window) {
        return window.isVisible() && window.windowOpacity() == 1 && window.geometry().intersects(recorded);
    };
    ASSERT_TRUE(waitUntil([&] {
        return std::ranges::all_of(cards.panels(), [&](auto* card) { return shownWithin(*card); }) && shownWithin(*over)
            && rootPixel(over->geometry().center()) == QColor(220, 0, 220);
    }));

    RecordingSession* session = startRecording(false);
    ASSERT_TRUE(session);
    EXPECT_TRUE(elsewhere->isVisible());
    runFor(800ms);
    session->stop();
    ASSERT_TRUE(waitForEnd());
    ASSERT_EQ(history.allMedia().size(), 1) << errors.join(u'\n').toStdString();
    const std::vector<QImage> frames = videoFrames(history.allMedia().front().url.toLocalFile());
    ASSERT_FALSE(frames.empty());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const QImage image = frames[i].convertToFormat(QImage::Format_RGB32);
        int other = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor seen = image.pixelColor(x, y);
                other += std::abs(seen.red() - plain.red()) > 24 || std::abs(seen.green() - plain.green()) > 24
                    || std::abs(seen.blue() - plain.blue()) > 24;
            }
        EXPECT_EQ(other, 0) << "frame " << i << " of " << frames.size();
    }
    EXPECT_TRUE(std::ranges::all_of(cards.panels(), [](auto* card) { return card->isVisible(); })) << "the cards come back";
    EXPECT_TRUE(over->isVisible()) << "the pin comes back";
}

TEST_F(ScreenRecordingSessionX11Test, TheFrameStandsAboveTheDimming)
{
    settings->modify([](CaptureSettings& s) { s.dimScreenWhileRecording = true; });
    ASSERT_TRUE(startRecording(false));
    const auto recorded = RecordingGeometry::source(area, RecordingGeometry::displays());
    ASSERT_TRUE(recorded);
    // The line along the top.
    const QRect frame = RecordingFrameWindow::sides(recorded->pixels, 1).front().dashes.boundingRect();
    const auto grabber = RootGrabber::connect();
    ASSERT_TRUE(grabber);
    const auto redPixels = [&] {
        QImage edge;
        if (!grabber->grabInto(frame, edge))
            return 0;
        int count = 0;
        for (int y = 0; y < edge.height(); ++y)
            for (int x = 0; x < edge.width(); ++x) {
                const QColor c = edge.pixelColor(x, y);
                count += c.red() > 200 && c.green() < 110 && c.blue() < 110;
            }
        return count;
    };
    EXPECT_TRUE(waitUntil([&] { return redPixels() > frame.width() / 2; })) << redPixels();
    coordinator->recording()->stop();
    ASSERT_TRUE(waitForEnd());
}

TEST_F(ScreenRecordingSessionX11Test, ARecorderWhoseStopFailsEndsWithoutAResultAndThenSaysWhy)
{
    parts.recorderEnvironment = [] {
        RecorderEnvironment environment = RecorderEnvironment::system();
        environment.makeFrameSource = [] { return std::make_unique<SilentFrameSource>(); };
        return environment;
    };
    RecordingSession* session = startRecording(false);
    ASSERT_TRUE(session);
    session->stop();
    ASSERT_TRUE(waitForEnd());
    ASSERT_TRUE(waitUntil([this] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors, QStringList{L("No video was captured. Make sure the selected area is visible and try again.")});
    EXPECT_EQ(recordingAtAlert, nullptr) << "the recording has ended when the alert shows";
    EXPECT_TRUE(history.allMedia().isEmpty());
    EXPECT_TRUE(filesIn(HistoryPersistence::mediaFolder()).isEmpty());
}

TEST_F(ScreenRecordingSessionX11Test, AStartThatFindsNoPlaceForItsFileEndsThere)
{
    // A media folder that is a link to elsewhere fails its check: no file may go there.
    QTemporaryDir elsewhere;
    struct Case {
        const char* name;
        std::function<void(CaptureSettings&)> settings;
        bool alert;
    };
    const Case cases[] = {
        {"name prompt cancelled", [](CaptureSettings& s) { s.askForNameAfterCapture = true; }, false},
        {"private media folder unusable",
         [&](CaptureSettings&) {
             QDir(HistoryPersistence::mediaFolder()).removeRecursively();
             QFile::link(elsewhere.path(), HistoryPersistence::mediaFolder());
         },
         true},
    };
    coordinator->services().askName = [](const QString&) { return std::optional<QString>(); };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        errors.clear();
        recordingChanges.clear();
        settings->reset();
        settings->modify([&](CaptureSettings& s) {
            s.showCountdown = false;
            test.settings(s);
        });
        coordinator->restartRecording(area, false, std::nullopt);
        ASSERT_TRUE(waitUntil([this] { return recordingChanges.size() == 2; }));
        EXPECT_EQ(recordingChanges.back(), nullptr);
        EXPECT_EQ(coordinator->recording(), nullptr);
        EXPECT_EQ(errors.size(), test.alert ? 1 : 0) << errors.join(u'\n').toStdString();
        EXPECT_EQ(visible<RecordingFrameWindow>(), 0);
        EXPECT_TRUE(sounds.isEmpty()) << "nothing was recorded";
        EXPECT_TRUE(filesIn(HistoryPersistence::mediaFolder()).isEmpty());
        QFile::remove(HistoryPersistence::mediaFolder());
    }
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

TEST_F(ScreenRecordingSessionX11Test, AGIFWhoseNameIsCancelledLeavesNoFile)
{
    coordinator->services().askName = [](const QString&) { return std::optional<QString>(); };
    settings->modify([&](CaptureSettings& s) { s.askForNameAfterCapture = true; });
    auto* session = static_cast<ScreenRecordingSession*>(startRecording(true));
    ASSERT_TRUE(session);
    const QString video = *session->outputURL();
    runFor(600ms);
    session->stop();
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(video); })) << "the temporary video goes";
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(history.allMedia().isEmpty());
}

// A sound server catches up with a new capture of an output nobody listens to only after up to two
// seconds, and what another program starts playing meanwhile it plays late for as long as it
// plays. The capture runs from the moment the area is chosen, and the output renders afresh for
// it at once, so a window's flashes and another program's clicks stay together whether they start
// just after the start or while the area is still being chosen.
TEST_F(ScreenRecordingSessionX11Test, FlashesAndClicksStartedAroundTheStartStayTogether)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no test sound server";
    settings->modify([](CaptureSettings& s) { s.recordSystemAudio = true; });
    ScriptedOverlay overlay(coordinator->services());
    // The first click comes a little after the player starts: the capture of another program's
    // sound attaches to it only once the server has told of it, and loses the first block.
    FlashesAndClicks flashing(window->geometry(), {0.1, 0.33, 0.71, 0.94, 1.39, 1.62, 2.17, 2.46});
    ASSERT_TRUE(waitUntil([&] { return flashing.isExposed(); }));
    ASSERT_TRUE(flashing.makeClicks());

    const struct {
        const char* name;
        std::chrono::milliseconds chosenFor;
        // From the start to the player's; below zero it starts while the area is still chosen.
        std::chrono::milliseconds startToPlayer;
        std::size_t recordedFlashes;
    } cases[] = {
        {"just after the start", 2000ms, 300ms, 8},
        {"later after the start", 2000ms, 800ms, 8},
        // Its first four flashes are over before the start.
        {"just after the area opened", 1450ms, -1150ms, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PrivateSoundServer sound(PrivateSoundServer::Sink::unlistened);
        ASSERT_TRUE(sound.ready()) << "the test's own sound server did not start";
        overlay.answer(SelectionOutcome::record(area, false));
        overlay.hold();
        coordinator->perform(AppCommand::recordScreen);
        ASSERT_TRUE(waitUntil([&] { return overlay.isOpen(); }));
        if (c.startToPlayer < 0ms) {
            runFor(c.chosenFor + c.startToPlayer);
            QTimer::singleShot(-c.startToPlayer, Qt::PreciseTimer, [&] { overlay.release(); });
        } else {
            runFor(c.chosenFor);
            overlay.release();
            runFor(c.startToPlayer);
        }
        ASSERT_TRUE(flashing.play());
        runFor(200ms);
        ASSERT_TRUE(coordinator->recording() && coordinator->recording()->isRunning());
        coordinator->recording()->stop();
        ASSERT_TRUE(waitForEnd());
        ASSERT_FALSE(history.allMedia().isEmpty());
        const QString video = history.allMedia().front().url.toLocalFile();

        const std::vector<double> flashes = flashesIn(video);
        const std::vector<double> clicks = soundOnsets(audioSamples(video, 0));
        ASSERT_EQ(flashes.size(), c.recordedFlashes) << "every flash since the start, once";
        ASSERT_EQ(clicks.size(), c.recordedFlashes) << "every click since the start, once";
        // A picture is taken up to a frame after the flash it shows; the player takes a moment to
        // begin, longer on a busy machine.
        for (std::size_t k = 0; k < flashes.size(); ++k) {
            EXPECT_GE(clicks[k] - flashes[k], -0.06) << "click " << k;
            EXPECT_LE(clicks[k] - flashes[k], 0.15) << "click " << k;
        }
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

} // namespace
