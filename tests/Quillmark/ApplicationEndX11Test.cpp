// ctest-labels: x11 media
#include "AnnotateEditor/ExportFolders.h"
#include "CaptureHistory/HistoryPersistence.h"
#include "CaptureHistory/MediaRecovery.h"
#include "CaptureHistory/VideoBoxes.h"
#include "Platform/CoordinateSpace.h"
#include "Platform/Defaults.h"
#include "Platform/PrivateFolders.h"
#include "Platform/Screens.h"
#include "Quillmark/Capture/RememberedAreas.h"
#include "Quillmark/Onboarding/LegacyMigration.h"
#include "Quillmark/Onboarding/SystemIntegration.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "RecordingKit/RecordingRepair.h"
#include "support/KeyboardTesting.h"
#include "support/MediaProbe.h"
#include "support/SelfProcess.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/prctl.h>
#include <unistd.h>

using namespace pelmot;
using namespace pelmot::test;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

const QRect recorded(100, 100, 400, 300);

constexpr const char* clockVariable = "PELMOT_TEST_CLOCK";
// The clock shows the low bits of its milliseconds, a square each, and below each square its
// opposite, so that a picture of it is read only where every square is plainly one or the other.
constexpr int clockBits = 24;
constexpr int clockSquare = 16;
constexpr qint64 clockPeriod = qint64(1) << clockBits;

qint64 milliseconds(Clock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// Paints the time every two milliseconds, so that a picture taken of it says when it was taken.
class ClockWindow final : public QRasterWindow {
public:
    ClockWindow()
    {
        m_ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticks, &QTimer::timeout, this, [this] { update(); });
        m_ticks.start(2);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const qint64 now = milliseconds(Clock::now());
        QPainter painter(this);
        for (int bit = 0; bit < clockBits; ++bit) {
            const bool set = (now >> bit) & 1;
            painter.fillRect(bit * clockSquare, 0, clockSquare, clockSquare, set ? Qt::white : Qt::black);
            painter.fillRect(bit * clockSquare, clockSquare, clockSquare, clockSquare, set ? Qt::black : Qt::white);
        }
    }

private:
    QTimer m_ticks;
};

// The body of a second process that shows the clock at "x y", so that the test's own waits never
// hold it up.
[[noreturn]] void showClock(const char* place)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int x = 0, y = 0;
    if (std::sscanf(place, "%d %d", &x, &y) < 2)
        _exit(2);
    int argc = 1;
    char name[] = "clock";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    ClockWindow window;
    window.setFlag(Qt::FramelessWindowHint);
    window.setGeometry(x, y, clockBits * clockSquare, 2 * clockSquare);
    window.show();
    test::serveShownWindow(window);
}

// Runs before main: in the clock's process, main never starts.
const bool clockChecked = [] {
    if (const char* place = std::getenv(clockVariable))
        showClock(place);
    return true;
}();

// The milliseconds the clock showed in `picture`, its top-left corner at `corner`; none when a
// square cannot be told.
std::optional<qint64> readClock(const QImage& picture, QPoint corner)
{
    qint64 time = 0;
    for (int bit = 0; bit < clockBits; ++bit) {
        const QPoint centre = corner + QPoint(bit * clockSquare + clockSquare / 2, clockSquare / 2);
        const QPoint below = centre + QPoint(0, clockSquare);
        if (!picture.rect().contains(centre) || !picture.rect().contains(below))
            return std::nullopt;
        const int difference = qGray(picture.pixel(centre)) - qGray(picture.pixel(below));
        if (std::abs(difference) < 128)
            return std::nullopt;
        if (difference > 0)
            time |= qint64(1) << bit;
    }
    return time;
}

// How long after `pressed` the first picture of the recording at `path` was taken, as the clock
// at `clock` (root pixels) tells it.
std::optional<std::chrono::milliseconds> firstPictureAfter(const QString& path, QPoint clock, Clock::time_point pressed)
{
    const std::vector<QImage> pictures = test::videoFrames(path);
    if (pictures.empty())
        return std::nullopt;
    const auto shown = readClock(pictures.front(), clock - recorded.topLeft());
    if (!shown)
        return std::nullopt;
    qint64 after = (*shown - milliseconds(pressed)) % clockPeriod;
    if (after < 0)
        after += clockPeriod;
    if (after >= clockPeriod / 2)
        after -= clockPeriod;
    return std::chrono::milliseconds(after);
}

// Below the selection's panels.
const QPoint insideTheArea(120, 380);

QStringList everythingIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A real Pelmot recording its remembered area.
class ApplicationX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(HistoryPersistence::mediaFolder()).removeRecursively();
        QFile::remove(HistoryPersistence::indexPath());
        platform::Defaults& defaults = platform::Defaults::standard();
        defaults.set(QString::fromLatin1(Onboarding::doneKey), true);
        defaults.set(QString::fromLatin1(LegacyMigration::doneKey), true);
        SettingsStore settings(defaults);
        settings.reset();
        settings.modify([](CaptureSettings& s) {
            s.showCountdown = false;
            s.allowURLCommands = true;
            s.rememberLastRecordingArea = true;
            s.recordSystemAudio = false;
            s.recordMicrophone = false;
            s.transcribeRecordings = false;
            s.fileNameTemplate.format = QStringLiteral("Clip {counter}");
        });
        RememberedAreas::setLastRecordingArea(defaults, fromQtRect(QRectF(recorded), platform::Screens::primaryHeight()));
        // The annotation editor's export folder, as an editor leaves it until its window closes.
        ASSERT_TRUE(ExportFolders::create());
        background = std::make_unique<OwnTestWindow>(QRect(0, 0, 1920, 1080), Qt::green);
        ASSERT_TRUE(waitForRootPixel(insideTheArea, Qt::green));
    }

    void TearDown() override
    {
        if (pelmot.state() != QProcess::NotRunning) {
            pelmot.kill();
            pelmot.waitForFinished();
        }
    }

    // Starts Pelmot on the record command and confirms the remembered area once the overlay
    // shades it; true once the recording holds a second of the still area.
    ::testing::AssertionResult startRecording()
    {
        if (auto launched = launch(); !launched)
            return launched;
        if (auto confirmed = confirmArea(); !confirmed)
            return confirmed;
        return holdsFragment(clip());
    }

    // Starts Pelmot on the record command; true once its overlay shades the area.
    ::testing::AssertionResult launch()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ua.pelmot.app.shell.info=true"));
        // No session bus: this Pelmot runs whatever other Pelmot a test may have on the bus.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + isolatedPath(QStringLiteral("no-bus")));
        pelmot.setProcessEnvironment(environment);
        // Its log tells when the end has begun; what it prints still reaches the test's own output.
        pelmot.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        QObject::connect(&pelmot, &QProcess::readyReadStandardError, [this] {
            const QByteArray read = pelmot.readAllStandardError();
            log += read;
            std::fwrite(read.constData(), 1, std::size_t(read.size()), stderr);
        });
        pelmot.start(binaryDir() + QStringLiteral("/bin/pelmot"), {QStringLiteral("pelmot://record-screen")});
        if (!pelmot.waitForStarted())
            return ::testing::AssertionFailure() << "Pelmot did not start";
        if (!waitUntil(shaded))
            return ::testing::AssertionFailure() << "no overlay shades the area";
        return ::testing::AssertionSuccess();
    }

    // Presses Return until the overlay no longer shades the area; `confirmedAt` is then when the
    // press that took it away was made: xdotool presses the key just before it ends.
    ::testing::AssertionResult confirmArea()
    {
        // The overlay is drawn a moment before it holds the keyboard; a key it missed leaves it up.
        for (int presses = 0; presses < 6 && shaded(); ++presses) {
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
            confirmedAt = Clock::now();
            waitUntil([&] { return !shaded(); }, 5s);
        }
        if (shaded())
            return ::testing::AssertionFailure() << "the overlay stayed";
        return ::testing::AssertionSuccess();
    }

    // True once the recording at `path` holds a fragment, or a second of the still area.
    static ::testing::AssertionResult holdsFragment(const QString& path)
    {
        if (!waitUntil([&] { return MediaRecovery::isWholeVideo(path) || heldSeconds(path) >= 1; }, 60s))
            return ::testing::AssertionFailure() << "no fragment recorded: " << everythingIn(media()).join(u' ').toStdString();
        return ::testing::AssertionSuccess();
    }

    static bool shaded() { return rootPixel(insideTheArea).green() < 230; }

    // How long the still area's picture has been shown, held past the file's fragments.
    static double heldSeconds(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        const auto held = VideoBoxes::heldPicture(file);
        return held ? double(held->shownUntil) / held->timescale : 0;
    }

    static QString media() { return HistoryPersistence::mediaFolder(); }
    static QString clip(int number = 1) { return media() + QStringLiteral("/Clip %1.mp4").arg(number); }

    QProcess pelmot;
    Clock::time_point confirmedAt;
    QByteArray log;
    std::unique_ptr<OwnTestWindow> background;
};

// Asked to end by the desktop while it records.
class ApplicationEndX11Test : public ApplicationX11Test, public ::testing::WithParamInterface<bool> {};

// SIGTERM, as logging out and shutting down send it, ends Pelmot as Quit does: the recording is
// stopped and listed, whole; the history is saved and the editor's export folder is gone. Killed
// while it ends, the next start still keeps the recording, ending it with the still picture held
// past its fragments for as long as it was shown.
TEST_P(ApplicationEndX11Test, ARecordingEndsWithTheApplicationWholeAndListed)
{
    const bool killedWhileEnding = GetParam();
    ASSERT_TRUE(startRecording());
    ::kill(pid_t(pelmot.processId()), SIGTERM);
    if (killedWhileEnding) {
        // Killed once the end has begun, not before the signal was even read.
        ASSERT_TRUE(waitUntil([&] { return log.contains("ending on signal"); }));
        ::kill(pid_t(pelmot.processId()), SIGKILL);
    }
    ASSERT_TRUE(pelmot.waitForFinished(60000));

    QList<CaptureMedia> listed;
    if (killedWhileEnding) {
        listed = HistoryPersistence::load(std::nullopt, QDateTime::currentDateTimeUtc(), {repairRecording, {}});
    } else {
        EXPECT_EQ(pelmot.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(pelmot.exitCode(), 0);
        EXPECT_TRUE(MediaRecovery::isWholeVideo(clip())) << "whole as the application left it";
        EXPECT_FALSE(QFileInfo::exists(ExportFolders::rootPath()));
        // An operation's scratch folder is "<purpose>-XXXXXX"; the cache of generated sounds stays.
        const QStringList scratch = QDir(platform::runtimeRootPath()).entryList({QStringLiteral("*-??????")}, QDir::Dirs);
        EXPECT_TRUE(scratch.isEmpty()) << scratch.join(u' ').toStdString();
        listed = HistoryPersistence::load(std::nullopt, QDateTime::currentDateTimeUtc());
    }
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.front().url.toLocalFile(), clip());
    EXPECT_EQ(everythingIn(media()), QStringList{QStringLiteral("Clip 1.mp4")});
    EXPECT_TRUE(MediaRecovery::isWholeVideo(clip()));
    const auto probed = probeMedia(clip());
    ASSERT_TRUE(probed);
    EXPECT_GE(probed->duration, 0.9);
}

// The first recording after Pelmot starts has its first picture as soon after Return as a later
// one: what a recording needs is readied while its area is chosen. That is within 150 ms, or, on a
// machine too busy for any recording to start that soon, no later than the next one.
TEST_F(ApplicationX11Test, TheFirstRecordingStartsAsSoonAsALaterOne)
{
    {
        SettingsStore settings(platform::Defaults::standard());
        // No card comes over the area after the first recording.
        settings.modify([](CaptureSettings& s) { s.afterRecording = {}; });
    }
    const auto clockShown = SelfProcess::start(clockVariable, "110 110", 30s);
    ASSERT_TRUE(clockShown);
    int x = -1, y = -1;
    ASSERT_EQ(std::sscanf(clockShown->firstLine().c_str(), "%d %d", &x, &y), 2) << "the clock did not come up";
    const QPoint clock(x, y);
    const auto choose = [this] {
        // As long as a user takes to choose.
        waitUntil([] { return false; }, 2s);
        return confirmArea();
    };

    ASSERT_TRUE(launch());
    ASSERT_TRUE(choose());
    const Clock::time_point first = confirmedAt;
    ASSERT_TRUE(holdsFragment(clip(1)));
    const QStringList recordKey{QStringLiteral("key"), QStringLiteral("alt+shift+r")};
    ASSERT_TRUE(xdotool(recordKey));
    ASSERT_TRUE(waitUntil([] {
        QFile index(HistoryPersistence::indexPath());
        return index.open(QIODevice::ReadOnly) && index.readAll().contains(QUrl::fromLocalFile(clip(1)).toEncoded());
    })) << "the first recording was not listed";
    ASSERT_TRUE(xdotool(recordKey));
    ASSERT_TRUE(waitUntil(shaded)) << "no overlay for the second recording";
    ASSERT_TRUE(choose());
    const Clock::time_point later = confirmedAt;
    ASSERT_TRUE(holdsFragment(clip(2)));
    ::kill(pid_t(pelmot.processId()), SIGTERM);
    ASSERT_TRUE(pelmot.waitForFinished(60000));

    const auto firstAfter = firstPictureAfter(clip(1), clock, first);
    const auto laterAfter = firstPictureAfter(clip(2), clock, later);
    ASSERT_TRUE(firstAfter && laterAfter) << "the clock cannot be read in the first pictures";
    std::printf("first picture after Return: first recording %lld ms, a later one %lld ms\n",
                static_cast<long long>(firstAfter->count()), static_cast<long long>(laterAfter->count()));
    // The clock may have been painted last a moment before the key went down.
    EXPECT_GT(*firstAfter, -20ms);
    EXPECT_LE(*firstAfter, std::max(150ms, *laterAfter + 50ms)) << "a later recording: " << laterAfter->count() << " ms";
}

INSTANTIATE_TEST_SUITE_P(Ends, ApplicationEndX11Test, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "KilledWhileEnding" : "OnTheSignal"; });

} // namespace
