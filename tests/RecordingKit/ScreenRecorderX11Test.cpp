// ctest-labels: x11 media
// Recording a real window on the test display, with sound played into the test server's sink.
#include "CaptureHistory/MediaRecovery.h"
#include "Platform/AudioCapture.h"
#include "Platform/CoordinateSpace.h"
#include "Platform/FrameSource.h"
#include "Platform/Screens.h"
#include "RecordingKit/ArmedSound.h"
#include "RecordingKit/RecordingRepair.h"
#include "RecordingKit/ScreenRecorder.h"
#include "support/AnimatedWindow.h"
#include "support/MediaProbe.h"
#include "support/PrivateSoundServer.h"
#include "support/SelfProcess.h"
#include "support/TestEnvironment.h"
#include "support/ToneReading.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QSocketNotifier>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <sys/prctl.h>
#include <unistd.h>

namespace pelmot {
namespace {

using namespace std::chrono_literals;

// Records areas of a live X11 display and checks what comes out: lengths, sizes, packets, decoded
// pictures and sound. The fixture puts up an animated window for each test; a typical test starts
// a ScreenRecorder, lets time pass, stops it, and only then probes the file, since the stop is
// what finishes it. The killed recording needs a second process: this variable carries its orders,
// and a static initialiser turns the process that finds it set into a recorder before main. Tests
// with sound run only where PULSE_SERVER is set, and they play files with paplay into a sound
// server of their own. One test drives the frame source directly, without a recorder.
constexpr const char* recordUntilKilledVariable = "PELMOT_TEST_RECORD_UNTIL_KILLED";

// The body of a second process that records until it is killed: "x y width height sound path",
// the area in Qt's global pixels, sound 1 for system sound and microphone mixed into one track
// when the recording ends. It says "recording" once frames are being captured.
[[noreturn]] void recordUntilKilled(const char* description)
{
    // The kernel kills this process when the thread that started it ends, so a test run that
    // crashes leaves no recorder behind. It comes first so that the rest of the setup is covered
    // too.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int x = 0, y = 0, width = 0, height = 0, sound = 0, consumed = 0;
    // %n stores how many characters were read and does not count in the result, so five means all
    // the numbers were there. For "1200 600 320 240 1 /a b/killed.mp4" consumed is 19, where the
    // path begins. Taking the path by offset rather than with %s keeps the spaces in it.
    if (std::sscanf(description, "%d %d %d %d %d %n", &x, &y, &width, &height, &sound, &consumed) < 5)
        _exit(2);
    int argc = 1;
    char name[] = "recorder";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    // Standard input becomes readable at end of file as well as on data, so the process leaves
    // when the other end closes, or when anything is written there. The notifier needs a running
    // event loop: the one inside waitFor during the start, then exec().
    QSocketNotifier parentGone(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&parentGone, &QSocketNotifier::activated, [] { _exit(0); });
    ScreenRecorder recorder(QString::fromLocal8Bit(description + consumed));
    RecordingOptions options;
    options.showsCursor = false;
    options.systemAudio = options.microphone = sound != 0;
    options.separateAudioTracks = false;
    // The description is in Qt's coordinates, the recorder's area is not; windowArea() below makes
    // the same conversion.
    const Rect area = fromQtRect(QRectF(x, y, width, height), platform::Screens::primaryHeight());
    if (!QCoro::waitFor(recorder.start(area, options)))
        _exit(3);
    // The test compares the line including its newline, and counts its ten seconds from it, so it
    // is printed only after the start has succeeded.
    std::printf("recording\n");
    // Output into a pipe is held in a buffer; without the flush the waiting test would not see the
    // line while the recording runs.
    std::fflush(stdout);
    QGuiApplication::exec();
    // The function must not return, as it was called from a static initialiser. _exit also skips
    // static destructors and the recorder's own, so nothing is finished on the way out.
    _exit(0);
}

// Runs before main: in the recording process, main never starts.
const bool recordUntilKilledChecked = [] {
    // An ordinary test run finds the variable unset, gets null and goes on to main. The variable's
    // name is constexpr and therefore ready during static initialisation, whatever the order.
    if (const char* description = std::getenv(recordUntilKilledVariable))
        recordUntilKilled(description);
    return true;
}();

// Runs an event loop until the task is done and hands back its result, so events are still handled
// while a test waits for a start or a stop.
template <typename T>
T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Waits for a condition that never holds, so the time limit is the normal way out and the result
// is dropped.
void runFor(std::chrono::milliseconds duration)
{
    test::waitUntil([] { return false; }, duration);
}

// Keeps every core busy while it lives.
class CpuHog {
public:
    // hardware_concurrency() may return 0 when the number is unknown, hence the floor: 8 cores get
    // 8 threads, 0 or 1 get 2.
    CpuHog()
    {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            m_threads.emplace_back([](std::stop_token stop) {
                // Reading the stop token is an atomic operation, which keeps the compiler from
                // treating the empty loop as one that may be removed.
                while (!stop.stop_requested()) {
                }
            });
    }

private:
    // A jthread asks its thread to stop and joins it when destroyed, so destroying the hog frees
    // the cores without a destructor of its own.
    std::vector<std::jthread> m_threads;
};

// Each test gets a fresh fixture object and with it a new window, so no test sees the window of
// another.
class ScreenRecorderX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both sides are odd, so the recorder's snapping to even pixels shows: 401 by 301 has to
        // come out as 400 by 300.
        m_window = std::make_unique<test::AnimatedWindow>(QRect(200, 150, 401, 301));
        // Before it is exposed the window may have nothing on the screen to record; the pause
        // afterwards lets the display settle.
        ASSERT_TRUE(test::waitUntil([this] { return m_window->isExposed(); }));
        runFor(300ms);
    }

    Rect windowArea() const
    {
        return fromQtRect(QRectF(m_window->geometry()), platform::Screens::primaryHeight());
    }

    std::unique_ptr<test::AnimatedWindow> m_window;
};

TEST_F(ScreenRecorderX11Test, ThreeSecondsOfAWindow)
{
    const QString path = test::isolatedRoot() + QStringLiteral("/window.mp4");
    ScreenRecorder recorder(path);
    const auto started = wait(recorder.start(windowArea(), {}));
    ASSERT_TRUE(started) << started.error().message.toStdString();
    runFor(3000ms);
    const auto stopped = wait(recorder.stop());
    ASSERT_TRUE(stopped) << stopped.error().message.toStdString();

    const auto probed = test::probeMedia(path);
    ASSERT_TRUE(probed);
    EXPECT_NEAR(probed->duration, 3.0, 0.2);
    // An assertion rather than an expectation, because the next lines index into the streams.
    ASSERT_EQ(probed->count(QStringLiteral("video")), 1);
    EXPECT_EQ(probed->streams[0].width, 400) << "snapped to even pixels";
    EXPECT_EQ(probed->streams[0].height, 300);
    // Three seconds at 30 frames a second make 90; the bound of 60 leaves room for pictures missed
    // on a slow machine.
    EXPECT_GT(test::videoPacketTimes(path).size(), 60u) << "a changing window gives most of the 90 frames";
}

TEST_F(ScreenRecorderX11Test, APauseOfOneSecondIsCutOut)
{
    const QString path = test::isolatedRoot() + QStringLiteral("/paused.mp4");
    ScreenRecorder recorder(path);
    ASSERT_TRUE(wait(recorder.start(windowArea(), {})));
    runFor(1000ms);
    recorder.pause();
    runFor(1000ms);
    recorder.resume();
    runFor(1000ms);
    ASSERT_TRUE(wait(recorder.stop()));
    const auto probed = test::probeMedia(path);
    ASSERT_TRUE(probed);
    // Three seconds pass between start and stop, one of them paused. Had the pause been kept, the
    // length would be near 3.0, far outside the tolerance.
    EXPECT_NEAR(probed->duration, 2.0, 0.2);
}

// Killed, a recording comes back at the next start with all but its last second; one of both sounds
// to be mixed comes back as its stop would have made it, both sounds in one track.
TEST_F(ScreenRecorderX11Test, AKilledRecordingOfAStillAreaKeepsAllButItsLastSeconds)
{
    struct Case {
        const char* name;
        bool sound;
    };
    const Case cases[] = {
        {"pictures only, written into the file itself", false},
        {"with sound to be mixed, written into a scratch file beside it", true},
    };
    for (const Case& c : cases) {
        // Passes over this case alone; GTEST_SKIP would leave the test and report the
        // pictures-only case as skipped too.
        if (c.sound && qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            continue;
        // The first twelve characters, "pictures onl" and "with sound t", give each case its own
        // folder, so the listing further down sees the files of one case.
        const QString folder = test::isolatedPath(QString::fromLatin1(c.name).left(12));
        ASSERT_TRUE(QDir().mkpath(folder));
        // The computer plays one tone and the microphone hears another.
        std::optional<test::PrivateSoundServer> sound;
        // Declared outside the block that starts them so that they play throughout the recording,
        // and after the sound server so that they are destroyed before it.
        QProcess computer;
        QProcess voice;
        if (c.sound) {
            sound.emplace();
            ASSERT_TRUE(sound->ready()) << "the test's own sound server did not start";
            const QString low = test::isolatedRoot() + QStringLiteral("/440.wav");
            const QString high = test::isolatedRoot() + QStringLiteral("/660.wav");
            // Twelve seconds of each tone, more than the ten the recorder is left running.
            ASSERT_TRUE(test::makeTone(low, 440, 12) && test::makeTone(high, 660, 12));
            computer.start(QStringLiteral("paplay"), {low});
            voice.start(QStringLiteral("paplay"), {QStringLiteral("--device=micsink"), high});
        }
        // Away from the animated window: nothing there changes.
        const std::string description =
            QStringLiteral("1200 600 320 240 %1 %2/killed.mp4").arg(c.sound ? 1 : 0).arg(folder).toStdString();
        {
            auto recording = test::SelfProcess::start(recordUntilKilledVariable, description, 30s);
            ASSERT_TRUE(recording) << c.name;
            ASSERT_EQ(recording->firstLine(), "recording\n") << c.name;
            // SIGKILL cannot be caught, so the recorder gets no chance to stop or finish its file;
            // what is on disk at that moment is all that the repair has.
            runFor(10s);
            ::kill(pid_t(recording->pid()), SIGKILL);
        }
        // Without sound neither player was started, and both calls then do nothing.
        for (QProcess* player : {&computer, &voice}) {
            player->kill();
            player->waitForFinished();
        }
        // As the next start settles it.
        const QStringList settled = MediaRecovery::finishClaimedFiles(repairRecording, {}, mixRecordingSound);
        // One in the second case as well: the file settled for the first case must not come up
        // again.
        ASSERT_EQ(settled.size(), 1) << c.name;
        EXPECT_EQ(QFileInfo(settled.front()).fileName(), QStringLiteral("killed.mp4")) << c.name << ": the name it was given";
        // Hidden files are listed too, so a scratch file left beside the recording fails the test.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QFileInfo(settled.front()).fileName()}) << c.name;
        const auto probed = test::probeMedia(settled.front());
        ASSERT_TRUE(probed) << c.name << ": what the killed recording left plays";
        EXPECT_GE(probed->duration, 8.0) << c.name << ": of 10 s";
        const auto video = std::ranges::find(probed->streams, QStringLiteral("video"), &test::ProbedStream::codecType);
        ASSERT_NE(video, probed->streams.end()) << c.name;
        // Checked apart from the file's length, which a longer sound track could supply while the
        // picture ended early.
        EXPECT_GE(video->duration, 8.0) << c.name << ": the still picture lasts until the kill, less a second";
        EXPECT_FALSE(test::videoFrames(settled.front()).empty()) << c.name << ": and decodes";
        ASSERT_EQ(probed->count(QStringLiteral("audio")), c.sound ? 1 : 0) << c.name;
        if (!c.sound)
            continue;
        const std::vector<float> heard = test::audioSamples(settled.front(), 0, 2.0, 6.0);
        // 550 Hz lies midway between the two tones and is played by nobody, so it measures the
        // background. Comparing with it makes the check independent of how loud the server plays.
        const double elsewhere = test::toneAmplitude(heard, 550);
        EXPECT_GT(test::toneAmplitude(heard, 440), 10 * elsewhere) << "the computer's sound";
        EXPECT_GT(test::toneAmplitude(heard, 660), 10 * elsewhere) << "the microphone's";
    }
}

void movePointer(QPoint p)
{
    // execute() returns only once xdotool has ended, so the move comes before whatever the caller
    // does next.
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
}

TEST_F(ScreenRecorderX11Test, AStillAreaIsEncodedOnceAndAgainOnlyAtTheStop)
{
    // The pointer rests in the area: neither it nor the start of the watch is a change.
    const QRect still(1200, 600, 320, 240);
    movePointer(still.center());
    const QString path = test::isolatedRoot() + QStringLiteral("/still.mp4");
    ScreenRecorder recorder(path);
    ASSERT_TRUE(wait(recorder.start(fromQtRect(QRectF(still), platform::Screens::primaryHeight()), {})));
    runFor(2500ms);
    ASSERT_TRUE(wait(recorder.stop()));
    // At 30 frames a second, encoding every picture would give about 75 packets in 2.5 seconds.
    EXPECT_EQ(test::videoPacketTimes(path).size(), 2u) << "one picture, and again one frame before the stop";
    const auto probed = test::probeMedia(path);
    ASSERT_TRUE(probed);
    EXPECT_NEAR(probed->streams.at(0).duration, 2.5, 0.2);
}

// Stop holds the source back before the recorder's executor gets to it: on a changing area, at
// most the picture already being taken still arrives.
TEST_F(ScreenRecorderX11Test, AHeldBackSourceTakesNoNewPicture)
{
    auto source = platform::FrameSource::create();
    // Atomic, so the count holds whichever thread the pictures are delivered on.
    std::atomic<int> delivered{0};
    platform::FrameSourceSettings settings;
    // The source takes Qt's geometry as it is, unlike the recorder, which gets a converted area.
    settings.area = m_window->geometry();
    ASSERT_TRUE(source->start(settings, [&](platform::CapturedFrame) { ++delivered; }, [](const QString&) {}));
    ASSERT_TRUE(test::waitUntil([&] { return delivered >= 5; })) << "the animation is being captured";
    source->requestStop();
    // Read after the request, so pictures that arrived before it do not count against the one
    // still allowed.
    const int atRequest = delivered;
    runFor(500ms);
    EXPECT_LE(delivered - atRequest, 1);
    // Has to come before the end of the test: the callback refers to the counter, which is
    // declared after the source and so destroyed before it.
    source->stop();
}

TEST_F(ScreenRecorderX11Test, ThePointerMovingOverAStillAreaIsRecorded)
{
    const QRect still(1200, 600, 320, 240);
    // Outside the area, which begins at 1200, 600, so the first picture is taken without the
    // pointer.
    movePointer(QPoint(100, 100));
    const QString path = test::isolatedRoot() + QStringLiteral("/pointer.mp4");
    ScreenRecorder recorder(path);
    ASSERT_TRUE(wait(recorder.start(fromQtRect(QRectF(still), platform::Screens::primaryHeight()), {})));
    runFor(1200ms);
    movePointer(still.center());
    runFor(800ms);
    ASSERT_TRUE(wait(recorder.stop()));

    const std::vector<QImage> frames = test::videoFrames(path);
    ASSERT_GE(frames.size(), 2u);
    // In the recording's own pixels: 28 by 28 from 156, 116. The pointer comes to rest near 159,
    // 119, and the square reaches further right and down, where an arrow extends from its tip.
    const QRect aroundPointer(still.width() / 2 - 4, still.height() / 2 - 4, 28, 28);
    int changed = 0;
    for (int y = aroundPointer.top(); y <= aroundPointer.bottom(); ++y)
        for (int x = aroundPointer.left(); x <= aroundPointer.right(); ++x)
            changed += frames.front().pixel(x, y) != frames.back().pixel(x, y) ? 1 : 0;
    EXPECT_GT(changed, 20) << "the pointer is drawn where it came to rest";
}

TEST_F(ScreenRecorderX11Test, SystemSoundAndMicrophoneBecomeTwoTracks)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no test sound server";
    const test::PrivateSoundServer sound;
    ASSERT_TRUE(sound.ready()) << "the test's own sound server did not start";
    const QString tone = test::isolatedRoot() + QStringLiteral("/tone.wav");
    QProcess::execute(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                 QStringLiteral("sine=frequency=440:duration=4:sample_rate=48000"),
                                                 QStringLiteral("-af"), QStringLiteral("volume=0.5"), tone});
    ASSERT_TRUE(QFile::exists(tone));

    const QString path = test::isolatedRoot() + QStringLiteral("/sound.mp4");
    ScreenRecorder recorder(path);
    // Separate tracks are left at their default, which is what yields two audio tracks here; the
    // tests that want a single mixed one turn it off.
    RecordingOptions options;
    options.systemAudio = true;
    options.microphone = true;
    const auto started = wait(recorder.start(windowArea(), options));
    ASSERT_TRUE(started) << started.error().message.toStdString();
    QProcess player;
    player.start(QStringLiteral("paplay"), {tone});
    runFor(2500ms);
    ASSERT_TRUE(wait(recorder.stop()));
    player.kill();
    player.waitForFinished();

    const auto probed = test::probeMedia(path);
    ASSERT_TRUE(probed);
    ASSERT_EQ(probed->count(QStringLiteral("audio")), 2);
    EXPECT_NEAR(probed->duration, 2.5, 0.2);
    EXPECT_LT(test::audioLevel(path, 1, 1.0, 2.0), 0.001) << "the silent test microphone is the second track";
    // The test sink plays a full-scale tone at about a tenth of its level; silence stays far
    // below a thousandth.
    EXPECT_GT(test::audioLevel(path, 0, 1.0, 2.0), 0.02) << "the tone was recorded";
}

// Sound is a steady stream: a tone played into the sink comes back whole, at one offset to the
// pictures and at its own length, also mixed with the microphone on a machine with every core busy.
TEST_F(ScreenRecorderX11Test, APlayedToneComesBackWholeAndInTime)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no test sound server";
    const test::PrivateSoundServer sound;
    ASSERT_TRUE(sound.ready()) << "the test's own sound server did not start";
    constexpr double toneSeconds = 2;
    constexpr double frequency = 440;
    const QString tone = test::isolatedRoot() + QStringLiteral("/steady.wav");
    ASSERT_TRUE(test::makeTone(tone, frequency, toneSeconds));

    struct Case {
        const char* name;
        bool microphone;
        bool loaded;
    };
    for (const Case c : {Case{"system sound", false, false}, Case{"mixed with the microphone, cores busy", true, true}}) {
        const QString path = test::isolatedRoot() + QStringLiteral("/tone-%1.mp4").arg(c.microphone);
        ScreenRecorder recorder(path);
        RecordingOptions options;
        options.systemAudio = true;
        options.microphone = c.microphone;
        options.separateAudioTracks = false;
        // Started before the recorder and ended after its stop, so starting, recording, mixing and
        // finishing all happen under load, while the reading of the file does not.
        std::optional<CpuHog> hog;
        if (c.loaded)
            hog.emplace();
        const auto started = wait(recorder.start(windowArea(), options));
        ASSERT_TRUE(started) << c.name << ": " << started.error().message.toStdString();
        QProcess player;
        player.start(QStringLiteral("paplay"), {tone});
        // start() leaves the NotRunning state at once, so seeing it again means the player has
        // ended.
        ASSERT_TRUE(test::waitUntil([&player] { return player.state() == QProcess::NotRunning; })) << c.name;
        // The tone's last blocks on their way from the server.
        runFor(300ms);
        ASSERT_TRUE(wait(recorder.stop())) << c.name;
        hog.reset();

        const test::ToneReading reading = test::readTone(test::audioSamples(path, 0), frequency, 48000);
        EXPECT_EQ(reading.holes, 0) << c.name;
        EXPECT_EQ(reading.steps, 0) << c.name;
        EXPECT_EQ(reading.offsetSteps, 0) << c.name;
        // One frame's time either way: at 30 frames a second, between about 1.967 and 2.033
        // seconds.
        EXPECT_NEAR(reading.length, toneSeconds, 1.0 / double(options.fps)) << c.name;
    }
}

// A sink nobody listens to catches up with a new capture only after up to two seconds: the
// capture begun as the recording is armed runs by the first picture, so that what plays is in the
// recording from there, in its place.
TEST_F(ScreenRecorderX11Test, SoundAroundTheStartIsInItsPlace)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no test sound server";
    const QString tone = test::isolatedRoot() + QStringLiteral("/playing.wav");
    ASSERT_TRUE(test::makeTone(tone, 440, 6));
    // Clicks half a second and one and a half seconds in.
    const QString clicks = test::isolatedRoot() + QStringLiteral("/clicks.wav");
    ASSERT_TRUE(test::makeClicks(clicks, {0.5, 1.5}, 2));

    struct Case {
        const char* name;
        bool playingBefore;
    };
    for (const Case c : {Case{"a tone playing before the capture starts", true},
                         Case{"clicks that start just after the recording", false}}) {
        // A new server for each case, so its sink has had no listener before the capture is armed.
        const test::PrivateSoundServer sound(test::PrivateSoundServer::Sink::unlistened);
        ASSERT_TRUE(sound.ready()) << c.name << ": the test's own sound server did not start";
        QProcess player;
        if (c.playingBefore) {
            player.start(QStringLiteral("paplay"), {tone});
            // Makes sure that the tone is already playing when the capture is armed, which is the
            // point of this case.
            ASSERT_TRUE(test::waitUntil([] { return test::PrivateSoundServer::programsPlaying() > 0; })) << c.name;
        }
        RecordingOptions options;
        options.systemAudio = true;
        auto armed = std::make_unique<ArmedSound>(SoundSettings::of(options), [] { return platform::AudioCapture::create(); });
        // Taken now because the armed sound is moved into the recorder further down, which leaves
        // this pointer empty.
        const QFuture<void> heard = armed->heard();
        ASSERT_TRUE(test::waitUntil([&heard] { return heard.isFinished(); }, 5s)) << c.name;

        const QString path = test::isolatedRoot() + QStringLiteral("/around-the-start.mp4");
        ScreenRecorder recorder(path);
        // The moment of the first picture, zero in the recording, is not known from outside, only
        // that it lies between this reading and the one after the start.
        const auto startCalled = platform::hostClockNow();
        ASSERT_TRUE(wait(recorder.start(windowArea(), options, std::move(armed)))) << c.name;
        const auto startReturned = platform::hostClockNow();
        auto launched = startReturned;
        if (c.playingBefore) {
            runFor(1000ms);
        } else {
            launched = platform::hostClockNow();
            player.start(QStringLiteral("paplay"), {clicks});
            ASSERT_TRUE(test::waitUntil([&player] { return player.state() == QProcess::NotRunning; })) << c.name;
            runFor(200ms);
        }
        ASSERT_TRUE(wait(recorder.stop())) << c.name;
        player.kill();
        player.waitForFinished();

        const std::vector<double> onsets = test::soundOnsets(test::audioSamples(path, 0));
        if (c.playingBefore) {
            // A gap in the tone would begin a second onset, so one onset means unbroken sound.
            ASSERT_EQ(onsets.size(), 1u) << c.name << ": from the first picture on without a break";
            EXPECT_LE(onsets.front(), 0.05) << c.name << ": silence before the tone";
            continue;
        }
        ASSERT_EQ(onsets.size(), 2u) << c.name << ": each click, once";
        // The first picture was taken while the recorder started; the player takes a moment to
        // start itself.
        const double earliest = std::chrono::duration<double>(launched - startReturned).count();
        // An earlier first picture puts a click later in the file, so the call of start gives the
        // upper bound and its return the lower.
        const double latest = std::chrono::duration<double>(launched - startCalled).count();
        for (std::size_t k = 0; k < onsets.size(); ++k) {
            // If the start took 0.4 s and the player was launched right after it, earliest is 0
            // and latest 0.4: click 0 may fall between 0.44 and 1.2 s, click 1 between 1.44 and
            // 2.2 s. The extra 0.3 s is for the player's own start.
            EXPECT_GE(onsets[k], earliest + 0.5 + double(k) - 0.06) << c.name << ": click " << k;
            EXPECT_LE(onsets[k], latest + 0.5 + double(k) + 0.3) << c.name << ": click " << k;
        }
    }
}

} // namespace
} // namespace pelmot
