// ctest-labels: media
// The recorder's time line, sizes, failures and mixing, with pictures and sound pushed in by the
// test at chosen clock times, written by the real encoder and read back with ffprobe.
#include "Localization/L10n.h"
#include "Platform/FileClaims.h"
#include "RecordingKit/ScreenRecorder.h"
#include "support/FileSizeLimit.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"
#include "support/ToneReading.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>
#include <random>
#include <semaphore>
#include <thread>

namespace pelmot {
namespace {

using namespace std::chrono_literals;

// The messages are compared in English.
class English : public ::testing::Environment {
public:
    // GoogleTest runs this once before the first test. A test that switches to another language
    // must switch back before it ends, because the comparisons in the other tests rely on this one
    // setting.
    void SetUp() override { L10n::setLanguage(AppLanguage::en); }
};
// GoogleTest takes ownership of the environment and deletes it, so nothing here frees it. The
// registration runs while statics are initialised, which is before the tests start.
[[maybe_unused]] const auto* const english = ::testing::AddGlobalTestEnvironment(new English);

// The desktop the recorder sees: one display, a clock the test sets, and capture sources that
// deliver what the test hands them.
class FakeDesk {
public:
    // The recorder gets a copy at the time it asks, so a test that wants other displays sets them
    // before it calls `start`.
    std::vector<RecorderDisplay> displays{{Rect(0, 0, 1920, 1080), 1}};
    // Nanoseconds, so the clock begins at 100 s and the stamp `at(100)` is the moment a recording
    // starts unless the test moves the clock first. It is atomic because the recorder may read it
    // from another thread while the test sets it.
    std::atomic<int64_t> clock{100'000'000'000};
    // Mixing fails unless a test puts in a mixer of its own or the real one from
    // `RecorderEnvironment::system()`.
    std::function<std::expected<void, RecordingError>(const QString&, const QString&, int)> mix =
        [](const QString&, const QString&, int) -> std::expected<void, RecordingError> {
        return std::unexpected(RecordingError(QStringLiteral("no mixer here")));
    };

    // What the recorder asked of the picture source. It is filled in by `Frames::start`, so it
    // means something only after the recorder has started.
    platform::FrameSourceSettings frameSettings;
    // One entry for each sound source started, in the order of starting. Stopping the sources
    // leaves the entries here.
    std::vector<platform::AudioCaptureSettings> audioSettings;
    // The time between two pictures handed over (see `frame`).
    std::chrono::milliseconds picturePace = 20ms;

    // Moves the clock alone. Pictures and sound carry their own stamps and do not move it, so a
    // test that wants time to pass for `elapsed`, `pause` or `stop` has to set it as well.
    void setClock(HostTime t) { clock = t.count(); }

    // Paced, as a real source is, so that the encoder's short queue never fills: a busy encoder
    // costs the recording a frame. Six frames of slack at this pace give a starved encoder thread
    // on a loaded machine over a tenth of a second to catch up.
    void frame(HostTime t, QColor color = Qt::red, QSize size = QSize(64, 48))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        picture(image, t);
    }

    // A picture of random pixels, which no encoder can make small: the file grows as fast as
    // pictures can make it.
    void noise(HostTime t, QSize size, std::mt19937& random)
    {
        // The generator is the caller's, with a fixed seed, so a test feeds the same pictures on
        // each run. One call gives 32 bits, enough for one RGB32 pixel.
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = random();
        }
        picture(image, t);
    }

    void picture(const QImage& image, HostTime t)
    {
        // The sleep comes before the lock, so a source being started or stopped meanwhile does not
        // have to wait it out.
        std::this_thread::sleep_for(picturePace);
        std::lock_guard lock(m_mutex);
        // Empty before the source starts and again once it has stopped: a picture handed over then
        // is dropped, which lets tests go on sending pictures after they asked for a stop. The
        // callback runs under the mutex, so `Frames::stop` returns after a delivery in progress,
        // and the callback must not itself start or stop a source on this thread, as the mutex is
        // not recursive.
        if (m_onFrame)
            m_onFrame(platform::CapturedFrame{image, t});
    }

    // The picture source says it ended by itself; the recorder's report of it runs on its executor.
    void breakFrames(const QString& reason)
    {
        // Needs a started source, since calling an empty `std::function` throws. The picture
        // callback stays in place, so pictures can still be delivered after the failure.
        std::lock_guard lock(m_mutex);
        m_onFrameFailure(reason);
    }

    // The sound sources end by themselves.
    void breakSound(const QString& reason)
    {
        // Reports the failure to whichever sound sources are running, and does nothing when there
        // are none.
        std::lock_guard lock(m_mutex);
        for (const auto& onFailure : m_onAudioFailure)
            onFailure(reason);
    }

    // 10 ms of a 440 Hz tone (or silence) heard at `t` on the system-audio source, stamped
    // `misread` off that time, paced for the same reason as the pictures against the writer's
    // queue of sound blocks.
    void sound(HostTime t, float amplitude = 0.5f, HostTime misread = {})
    {
        // A block lasts 10 ms but is handed over about every 2 ms, so sound comes in up to five
        // times faster than it would be heard.
        std::this_thread::sleep_for(2ms);
        // 480 frames of two interleaved channels; at 48000 frames a second that is 10 ms.
        std::vector<float> samples(480 * 2);
        // The phase comes from the true time `t`, not from the shifted stamp. A block holds 4.4
        // periods of the tone, so blocks that each began at phase zero would click at their joins;
        // this way blocks for neighbouring times form one unbroken sine when laid end to end,
        // whatever their stamps say.
        for (int i = 0; i < 480; ++i)
            samples[2 * i] = samples[2 * i + 1] =
                amplitude * float(std::sin(2 * std::numbers::pi * 440 * (double(t.count()) / 1e9 + i / 48000.0)));
        std::lock_guard lock(m_mutex);
        // A microphone source, if started, gets nothing from here. The chunk points into
        // `samples`, which is gone when this method returns, so the receiver may use the pointer
        // during the call only.
        for (const auto& [source, onChunk] : m_onAudio)
            if (source == platform::AudioSource::systemOutput)
                onChunk(platform::AudioChunk{samples.data(), 480, 2, 48000, t + misread});
    }

    // The functions keep a pointer to this desk, so the desk has to outlive the recorder: tests
    // declare it first. `displays` and `mix` are looked up when called, so changes to them count
    // even after the environment was handed over.
    RecorderEnvironment environment()
    {
        RecorderEnvironment environment;
        environment.displays = [this] { return displays; };
        environment.makeFrameSource = [this] { return std::make_unique<Frames>(*this); };
        environment.makeAudioCapture = [this] { return std::make_unique<Audio>(*this); };
        environment.now = [this] { return HostTime(clock.load()); };
        environment.mix = [this](const QString& from, const QString& to, int channels) { return mix(from, to, channels); };
        return environment;
    }

private:
    // The recorder owns its source and the test cannot reach it, so the source keeps nothing
    // itself and leaves settings and callbacks on the desk. There is one slot for them: starting
    // another picture source replaces the callbacks of the one before.
    struct Frames final : platform::FrameSource {
        explicit Frames(FakeDesk& desk) : desk(desk) {}
        std::expected<void, QString> start(const platform::FrameSourceSettings& settings,
                                           std::function<void(platform::CapturedFrame)> onFrame,
                                           std::function<void(const QString&)> onFailure) override
        {
            std::lock_guard lock(desk.m_mutex);
            desk.frameSettings = settings;
            desk.m_onFrame = std::move(onFrame);
            desk.m_onFrameFailure = std::move(onFailure);
            return {};
        }
        // Taking the lock makes this wait for a picture being delivered; after it returns no
        // further picture reaches the recorder. The failure callback is left in place.
        void stop() override
        {
            std::lock_guard lock(desk.m_mutex);
            desk.m_onFrame = nullptr;
        }
        FakeDesk& desk;
    };
    // Like `Frames`, but callbacks are added to lists, since system sound and a microphone can run
    // at the same time.
    struct Audio final : platform::AudioCapture {
        explicit Audio(FakeDesk& desk) : desk(desk) {}
        std::expected<void, QString> start(const platform::AudioCaptureSettings& settings,
                                           std::function<void(const platform::AudioChunk&)> onChunk,
                                           std::function<void(const QString&)> onFailure) override
        {
            std::lock_guard lock(desk.m_mutex);
            desk.audioSettings.push_back(settings);
            desk.m_onAudio.emplace_back(settings.source, std::move(onChunk));
            desk.m_onAudioFailure.push_back(std::move(onFailure));
            return {};
        }
        // The lists do not note which object added an entry, so stopping one sound source forgets
        // the callbacks of the others too.
        void stop() override
        {
            std::lock_guard lock(desk.m_mutex);
            desk.m_onAudio.clear();
            desk.m_onAudioFailure.clear();
        }
        FakeDesk& desk;
    };

    // Guards the callbacks below and the writing of the settings above, and is held while a
    // callback runs. Tests read the settings without it, once `start` has finished.
    std::mutex m_mutex;
    std::function<void(platform::CapturedFrame)> m_onFrame;
    std::function<void(const QString&)> m_onFrameFailure;
    std::vector<std::pair<platform::AudioSource, std::function<void(const platform::AudioChunk&)>>> m_onAudio;
    std::vector<std::function<void(const QString&)>> m_onAudioFailure;
};

QString outputPath(const QString& name)
{
    return test::isolatedRoot() + QLatin1Char('/') + name;
}

// Runs an event loop on the test's thread until the task is done, so events posted to this thread
// are handled meanwhile, but the test itself can do nothing until then. The task is taken by
// value: one kept in a variable has to be moved in.
template <typename T>
T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Rounds to the nearest nanosecond, because a fraction such as 1/30 has no exact binary form and
// cutting it off could put a stamp one nanosecond early. `at(100.1)` is 100'100'000'000.
HostTime at(double seconds)
{
    return HostTime(int64_t(std::llround(seconds * 1e9)));
}

// Scratch files wait beside the recording, hidden.
QStringList leftoverTemporaryFiles()
{
    // Names with a leading dot are left out of a listing on Unix unless `QDir::Hidden` is given.
    // The whole test folder is searched, so a test that leaves such a file behind would upset the
    // checks of later tests.
    return QDir(test::isolatedRoot()).entryList({QStringLiteral(".Pelmot-*")}, QDir::Files | QDir::Hidden);
}

// Clock times and recording times: 100 to 101 is recorded as 0 to 1, 101 to 102 is the pause, and
// 102 to 103.5 is recorded as 1 to 2.5.
TEST(ScreenRecorderTest, PausesAreCutOutAndTheLastPictureLastsToTheEnd)
{
    FakeDesk desk;
    const QString path = outputPath(QStringLiteral("pause.mp4"));
    ScreenRecorder recorder(path, desk.environment());
    ASSERT_TRUE(wait(recorder.start(Rect(100, 100, 64, 48), {})));
    EXPECT_EQ(recorder.elapsed(), 0.0);

    for (int k = 0; k < 30; ++k)
        desk.frame(at(100 + k / 30.0), k % 2 ? Qt::red : Qt::blue);
    desk.setClock(at(101));
    recorder.pause();
    // Pausing again must change nothing; if it toggled, the next check would find the recorder
    // running.
    recorder.pause();
    EXPECT_TRUE(recorder.isPaused());
    // Neither picture may appear at its own time. The later one, yellow, is what the screen shows
    // when the recording goes on, so it is the one written at 1.0.
    desk.frame(at(101.2), Qt::green);
    desk.frame(at(101.5), Qt::yellow);
    desk.setClock(at(101.8));
    EXPECT_NEAR(recorder.elapsed(), 1.0, 1e-9) << "time stands still during a pause";
    desk.setClock(at(102));
    recorder.resume();
    EXPECT_FALSE(recorder.isPaused());
    // The first of these comes at 102.5, half a second after the resume. Less the start at 100 and
    // the pause of one second, it lands at 1.5; the last, at about 102.967, lands at about 1.967.
    for (int k = 0; k < 15; ++k)
        desk.frame(at(102.5 + k / 30.0), k % 2 ? Qt::red : Qt::blue);
    desk.setClock(at(103.5));

    const auto stopped = wait(recorder.stop());
    ASSERT_TRUE(stopped) << stopped.error().message.toStdString();
    EXPECT_EQ(*stopped, path);
    EXPECT_NEAR(recorder.elapsed(), 2.5, 1e-9);

    const auto probed = test::probeMedia(path);
    ASSERT_TRUE(probed);
    EXPECT_NEAR(probed->duration, 2.5, 0.05);
    ASSERT_EQ(probed->count(QStringLiteral("video")), 1);
    EXPECT_EQ(probed->streams[0].codecName, QStringLiteral("h264"));
    EXPECT_EQ(probed->streams[0].colorPrimaries, QStringLiteral("bt709"));

    EXPECT_NEAR(probed->streams[0].duration, 2.5, 0.01) << "the last picture lasts to the end";
    EXPECT_EQ(recorder.firstPicture().pixelColor(0, 0), QColor(Qt::blue));

    const std::vector<double> times = test::videoPacketTimes(path);
    // 30 pictures before the pause, the one carried over from it, 15 after the resume, and the
    // last one repeated near the end: 47.
    EXPECT_EQ(times.size(), 30u + 1 + 15 + 1);
    ASSERT_FALSE(times.empty());
    EXPECT_NEAR(times.front(), 0, 1e-3);
    // Times read back from the file are rounded to its own time units, so they are matched to
    // within a millisecond.
    const auto near = [&times](double t) {
        return std::any_of(times.begin(), times.end(), [t](double time) { return std::abs(time - t) < 1e-3; });
    };
    EXPECT_TRUE(near(1.0)) << "the picture seen last in the pause starts where the pause began";
    EXPECT_TRUE(near(1.5)) << "a picture after the resume moves earlier by the pause";
    // Between the picture at 1.0 and the one at 1.5 nothing was handed over, so a packet in there
    // would be a picture of the pause put in the wrong place.
    EXPECT_TRUE(std::none_of(times.begin(), times.end(), [](double t) { return t > 1.001 && t < 1.499; }));
    EXPECT_NEAR(times.back(), 2.5 - 1 / 30.0, 1e-3) << "the last picture is written again one frame before the end";
    EXPECT_TRUE(leftoverTemporaryFiles().isEmpty());
}

TEST(ScreenRecorderTest, PauseAndStopTakeEffectWhenAskedHoweverFarBehindTheRecorderRuns)
{
    FakeDesk desk;
    const QString path = outputPath(QStringLiteral("behind.mp4"));
    ScreenRecorder recorder(path, desk.environment());
    // The report of a failed source runs on the recorder's executor: it holds the executor, as a
    // loaded machine does, until the test lets it go. The pictures that follow it still come.
    std::counting_semaphore<> letGo(0);
    // The wait gives up after five seconds, so a test that ends early cannot leave the executor
    // stuck for good. Each `breakFrames` below holds the executor once and is paired with one
    // `release`.
    recorder.setOnStreamError([&letGo](const QString&) { letGo.try_acquire_for(5s); });
    RecordingOptions options;
    options.systemAudio = true;
    ASSERT_TRUE(wait(recorder.start(Rect(0, 0, 64, 48), options)));
    // Pictures stamped by a clock that runs on meanwhile.
    const auto picturesUntil = [&desk](double from, double to, QColor color) {
        // Adding 1/30 again and again gathers rounding errors; the small margin keeps them from
        // letting in one more picture at `to` itself. From 100 to 101 this gives 30 pictures, the
        // last at about 100.967.
        for (double t = from; t < to - 1e-6; t += 1 / 30.0) {
            desk.setClock(at(t));
            desk.frame(at(t), color);
        }
        desk.setClock(at(to));
    };

    picturesUntil(100, 101, Qt::blue);
    desk.breakFrames(QStringLiteral("held"));
    // The executor is held at this point, so the recorder can get the right moment only by reading
    // the clock, now at 101, during the call and not when the work is carried out.
    recorder.pause();
    picturesUntil(101, 101.5, Qt::yellow);
    recorder.resume();
    picturesUntil(101.5 + 1 / 30.0, 102, Qt::red);
    letGo.release();

    desk.breakFrames(QStringLiteral("held"));
    // A QCoro task begins running as soon as it is called and goes on up to its first suspension,
    // so the stop is asked for here, at 102, and not at the `wait` further down.
    QCoro::Task<std::expected<QString, RecordingError>> stopping = recorder.stop();
    picturesUntil(102 + 1 / 30.0, 102.5, Qt::green);
    // Has to come before the wait: while waiting, this thread could not release the executor, and
    // the handler would hold it until its five seconds were over.
    letGo.release();
    ASSERT_TRUE(wait(std::move(stopping)));

    // One second before the pause and half a second after it. The clock stands at 102.5 by now,
    // but the time after the stop does not count.
    EXPECT_NEAR(recorder.elapsed(), 1.5, 1e-9);
    const auto probed = test::probeMedia(path);
    ASSERT_TRUE(probed);
    EXPECT_NEAR(probed->duration, 1.5, 0.03);
    // Encoding shifts colours a little, so the three channel differences together may reach almost
    // 60. The colours used here differ by at least 255 in sum, as yellow and red do, so they
    // cannot be taken for each other.
    const auto shows = [frames = test::videoFrames(path)](QColor color) {
        return std::any_of(frames.begin(), frames.end(), [color](const QImage& frame) {
            const QColor c = frame.pixelColor(frame.rect().center());
            return std::abs(c.red() - color.red()) + std::abs(c.green() - color.green())
                       + std::abs(c.blue() - color.blue())
                < 60;
        });
    };
    EXPECT_TRUE(shows(Qt::yellow)) << "the last picture of the pause goes on where the pause began";
    EXPECT_FALSE(shows(Qt::green)) << "no picture from after the stop";
}

TEST(ScreenRecorderTest, LateAndRepeatedPicturesAreDropped)
{
    FakeDesk desk;
    const QString path = outputPath(QStringLiteral("order.mp4"));
    ScreenRecorder recorder(path, desk.environment());
    ASSERT_TRUE(wait(recorder.start(Rect(0, 0, 64, 48), {})));
    // Of the five pictures, the second one at 100.1 repeats a stamp and the one at 100.05 comes
    // after a later one. What remains is 0, 0.1 and 0.2.
    desk.frame(at(100));
    desk.frame(at(100.1));
    desk.frame(at(100.1));
    desk.frame(at(100.05));
    desk.frame(at(100.2));
    // Half a frame at 30 frames a second after the last picture, too close to the end for that
    // picture to be written again as in the pause test.
    desk.setClock(at(100.2 + 1 / 60.0));
    ASSERT_TRUE(wait(recorder.stop()));
    const std::vector<double> times = test::videoPacketTimes(path);
    ASSERT_EQ(times.size(), 3u) << "stopping within one frame of the last picture adds none";
    EXPECT_NEAR(times[1], 0.1, 1e-3);
    EXPECT_NEAR(times[2], 0.2, 1e-3);
}

TEST(ScreenRecorderTest, StoppingWithoutAPictureFailsAndLeavesNoFile)
{
    FakeDesk desk;
    const QString path = outputPath(QStringLiteral("empty.mp4"));
    // A file already lies at the output path, so the check at the end shows that a failed
    // recording leaves nothing there, not even what was there before.
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    ScreenRecorder recorder(path, desk.environment());
    ASSERT_TRUE(wait(recorder.start(Rect(0, 0, 64, 48), {})));
    desk.sound(at(100));
    desk.setClock(at(101));

    const auto stopped = wait(recorder.stop());
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().message,
              QStringLiteral("No video was captured. Make sure the selected area is visible and try again."));
    EXPECT_FALSE(QFile::exists(path));
    // A recorder makes one recording. After the failed stop there is nothing left to stop, a new
    // start is refused, and a cancel still has to return.
    EXPECT_EQ(wait(recorder.stop()).error().message, QStringLiteral("Not recording."));
    EXPECT_EQ(wait(recorder.start(Rect(0, 0, 64, 48), {})).error().message,
              QStringLiteral("This recorder was already started."));
    wait(recorder.cancel());
}

TEST(ScreenRecorderTest, StartFailuresNameTheAreaAndWriteNothing)
{
    struct Case {
        const char* name;
        Rect rect;
        const char* message;
    };
    // In the second case the width of 0.2 points comes to 0.2 pixels on this display and rounds to
    // nothing, though the rectangle itself is not empty.
    const Case cases[] = {
        {"off every display", Rect(5000, 5000, 100, 100), "The selected area isn’t on any display."},
        {"less than half a pixel", Rect(10.1, 10, 0.2, 10), "The selected area is empty."},
    };
    for (const Case& c : cases) {
        FakeDesk desk;
        const QString path = outputPath(QStringLiteral("failed.mp4"));
        ScreenRecorder recorder(path, desk.environment());
        const auto started = wait(recorder.start(c.rect, {}));
        ASSERT_FALSE(started) << c.name;
        EXPECT_EQ(started.error().message, QString::fromUtf8(c.message)) << c.name;
        EXPECT_FALSE(QFile::exists(path)) << c.name;
        // A failed start uses the recorder up just as a successful one does, which is why each
        // case makes a new one.
        EXPECT_EQ(wait(recorder.start(c.rect, {})).error().message,
                  QStringLiteral("This recorder was already started."));
    }
}

TEST(ScreenRecorderTest, EncodedSizeFollowsTheAreaScaleAndLimits)
{
    struct Case {
        const char* name;
        RecorderDisplay display;
        Rect rect;
        RecordingOptions options;
        QSize expected;
    };
    RecordingOptions capped;
    capped.maxResolution = 1920;
    RecordingOptions oneX;
    oneX.scaleRetinaTo1x = true;
    RecordingOptions hevc;
    hevc.codec = RecordingOptions::Codec::hevc;
    // The limits keep the shape: 2880 by 1800 held to 1920 is scaled by 2/3, which gives 1200 for
    // the height, and 5120 by 2880 held to 4096 is scaled by 0.8, which gives 2304.
    const Case cases[] = {
        {"odd sides become even", {Rect(0, 0, 1920, 1080), 1}, Rect(0, 0, 1001, 501), {}, QSize(1000, 500)},
        {"a limit shrinks the longer side", {Rect(0, 0, 2880, 1800), 1}, Rect(0, 0, 2880, 1800), capped, QSize(1920, 1200)},
        {"a double-density display doubles", {Rect(0, 0, 1440, 900), 2}, Rect(0, 0, 400, 300), {}, QSize(800, 600)},
        {"at one pixel per point", {Rect(0, 0, 1440, 900), 2}, Rect(0, 0, 400, 300), oneX, QSize(400, 300)},
        {"H.264 stops at 4096", {Rect(0, 0, 5120, 2880), 1}, Rect(0, 0, 5120, 2880), {}, QSize(4096, 2304)},
        {"HEVC", {Rect(0, 0, 1920, 1080), 1}, Rect(0, 0, 320, 240), hevc, QSize(320, 240)},
    };
    for (const Case& c : cases) {
        FakeDesk desk;
        desk.displays = {c.display};
        const QString path = outputPath(QStringLiteral("size.mp4"));
        ScreenRecorder recorder(path, desk.environment());
        ASSERT_TRUE(wait(recorder.start(c.rect, c.options))) << c.name;
        // The picture has the size the recorder asked the source for, as a real source would
        // deliver it, so the area has to be read after `start`.
        desk.frame(at(100), Qt::red, desk.frameSettings.area.size());
        desk.setClock(at(100.5));
        ASSERT_TRUE(wait(recorder.stop())) << c.name;
        const auto probed = test::probeMedia(path);
        ASSERT_TRUE(probed) << c.name;
        EXPECT_EQ(QSize(probed->streams[0].width, probed->streams[0].height), c.expected) << c.name;
        EXPECT_EQ(probed->streams[0].codecName,
                  c.options.codec == RecordingOptions::Codec::hevc ? QStringLiteral("hevc") : QStringLiteral("h264"))
            << c.name;
    }
}

TEST(ScreenRecorderTest, CaptureAreaIsInRootPixelsFromTheTop)
{
    struct Case {
        const char* name;
        std::vector<RecorderDisplay> displays;
        Rect rect;
        QRect pixels;
    };
    // Each screen keeps its root top-left corner in points; only the distance from it is scaled.
    const Case cases[] = {
        {"mostly on the second display: only its part", {{Rect(0, 0, 1920, 1080), 1}, {Rect(1920, 0, 1280, 1024), 1}},
         Rect(1900, 100.4, 300, 200), QRect(1920, 1080 - 300, 280, 200)},
        {"on the second of two double-density displays", {{Rect(0, 0, 960, 540), 2}, {Rect(1920, 0, 960, 540), 2}},
         Rect(2000, 240, 100, 50), QRect(1920 + 160, 500, 200, 100)},
    };
    for (const Case& c : cases) {
        FakeDesk desk;
        desk.displays = c.displays;
        ScreenRecorder recorder(outputPath(QStringLiteral("area.mp4")), desk.environment());
        RecordingOptions options;
        // More than the recorder will ask for: the source is expected to be given 120.
        options.fps = 500;
        options.showsCursor = false;
        ASSERT_TRUE(wait(recorder.start(c.rect, options))) << c.name;
        EXPECT_EQ(desk.frameSettings.area, c.pixels) << c.name;
        EXPECT_EQ(desk.frameSettings.framesPerSecond, 120) << c.name;
        EXPECT_FALSE(desk.frameSettings.showsCursor) << c.name;
        wait(recorder.cancel());
    }
}

TEST(ScreenRecorderTest, SoundStartsAtItsStampAndGoesOnByItsOwnLength)
{
    FakeDesk desk;
    const QString path = outputPath(QStringLiteral("sound.mp4"));
    ScreenRecorder recorder(path, desk.environment());
    RecordingOptions options;
    options.systemAudio = true;
    ASSERT_TRUE(wait(recorder.start(Rect(0, 0, 64, 48), options)));
    ASSERT_EQ(desk.audioSettings.size(), 1u);
    EXPECT_EQ(desk.audioSettings[0].source, platform::AudioSource::systemOutput);

    desk.sound(at(99.9)); // before the first picture: not written
    // The first picture is handed over after the sound of its first fifth of a second.
    for (int k = 0; k < 20; ++k)
        desk.sound(at(100 + k * 0.01));
    desk.frame(at(100));
    // Stamped 0.3 s after the end of the first twenty blocks. Since sound goes on by its own
    // length, this second of it is expected at 0.2 to 1.2 and not at 0.5 to 1.5, so the track is
    // silent from 1.2 on. The ranges checked below keep some distance from these edges.
    for (int k = 0; k < 100; ++k)
        desk.sound(at(100.5 + k * 0.01));
    desk.frame(at(101.9));
    desk.setClock(at(102));
    ASSERT_TRUE(wait(recorder.stop()));

    const auto probed = test::probeMedia(path);
    ASSERT_TRUE(probed);
    ASSERT_EQ(probed->count(QStringLiteral("audio")), 1);
    EXPECT_NEAR(probed->duration, 2.0, 0.06);
    EXPECT_GT(test::audioLevel(path, 0, 0.03, 0.17), 0.25) << "the sound that came in before the first picture";
    // A stream has no gaps: stamps that say there was one are read off a clock, and the later
    // sound follows on.
    EXPECT_GT(test::audioLevel(path, 0, 0.25, 1.15), 0.25) << "the later sound";
    EXPECT_LT(test::audioLevel(path, 0, 1.3, 1.95), 0.01);
}

// Sound is a steady stream: blocks follow each other by their own length, however unevenly
// the clock was read for them.
TEST(ScreenRecorderTest, SoundWithUnevenStampsIsLaidEndToEnd)
{
    FakeDesk desk;
    const QString path = outputPath(QStringLiteral("uneven.mp4"));
    ScreenRecorder recorder(path, desk.environment());
    RecordingOptions options;
    options.systemAudio = true;
    ASSERT_TRUE(wait(recorder.start(Rect(0, 0, 64, 48), options)));
    desk.frame(at(100));
    // Up to 6 ms early or late, as a busy capture thread reads the clock.
    std::minstd_rand random(7);
    // In microseconds. Blocks 10 ms apart can thus be stamped up to 22 ms apart, or even 2 ms in
    // the wrong order, so a writer that placed them by their stamps would leave holes and
    // overlaps.
    std::uniform_int_distribution misread(-6000, 6000);
    for (int k = 0; k < 150; ++k)
        desk.sound(at(100.1 + k * 0.01), 0.5f, std::chrono::microseconds(misread(random)));
    desk.frame(at(101.9));
    desk.setClock(at(102));
    ASSERT_TRUE(wait(recorder.stop()));

    // The blocks form one unbroken tone of 150 times 10 ms when laid end to end, so a hole, a jump
    // or a shift found here comes from how they were placed. The length may be off by one
    // picture's duration.
    const test::ToneReading reading = test::readTone(test::audioSamples(path, 0), 440, 48000);
    EXPECT_EQ(reading.holes, 0);
    EXPECT_EQ(reading.steps, 0);
    EXPECT_EQ(reading.offsetSteps, 0);
    EXPECT_NEAR(reading.length, 1.5, 1.0 / double(options.fps));
}

TEST(ScreenRecorderTest, MixingReplacesTheOutputOnlyWithAFinishedFile)
{
    // Two sound sources without separate tracks are what makes the recorder mix after it has
    // stopped.
    RecordingOptions options;
    options.systemAudio = true;
    options.microphone = true;
    options.separateAudioTracks = false;
    // The recorder is destroyed on return, so the checks that follow see the files as it finally
    // left them.
    const auto record = [&](FakeDesk& desk, const QString& path) {
        ScreenRecorder recorder(path, desk.environment());
        EXPECT_TRUE(wait(recorder.start(Rect(0, 0, 64, 48), options)));
        desk.frame(at(100));
        desk.setClock(at(100.5));
        return wait(recorder.stop());
    };

    {
        FakeDesk desk;
        const QString path = outputPath(QStringLiteral("mixed.mp4"));
        // A crash the moment the mix is done would leave it where the recording goes, claimed as
        // the recording, for the next start to keep.
        bool claimedInPlace = false;
        // Runs the real mixer, then looks at the claims before the recorder hears that the mix is
        // done. That is the state a crash at this moment would leave: a claim on the output path,
        // with the default intent, that holds a file.
        desk.mix = [&](const QString& from, const QString& to, int channels) {
            auto mixed = RecorderEnvironment::system().mix(from, to, channels);
            claimedInPlace = std::ranges::any_of(platform::FileClaims::left(), [&](const platform::FileClaims::Claim& claim) {
                return claim.path == path && claim.intent == platform::FileClaims::Intent{}
                    && platform::FileClaims::holdsClaimedFile(claim);
            });
            return mixed;
        };
        ASSERT_TRUE(record(desk, path));
        EXPECT_EQ(test::probeMedia(path)->count(QStringLiteral("audio")), 1);
        EXPECT_TRUE(claimedInPlace);
        EXPECT_TRUE(leftoverTemporaryFiles().isEmpty());
    }
    {
        FakeDesk desk;
        const QString path = outputPath(QStringLiteral("unmixed.mp4"));
        ASSERT_TRUE(record(desk, path)) << "a failed mix keeps the unmixed recording";
        // The two tracks show that this is the unmixed file: the desk's own mixer fails, and the
        // recording is still put in place and reported as a success.
        EXPECT_EQ(test::probeMedia(path)->count(QStringLiteral("audio")), 2);
        EXPECT_TRUE(leftoverTemporaryFiles().isEmpty());
    }
    {
        // Nothing can be moved onto a folder: the folder stays, the recording is kept and named.
        FakeDesk desk;
        const QString path = outputPath(QStringLiteral("occupied.mp4"));
        // The folder is given something inside, so it cannot be replaced as an empty one might be.
        ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
        const auto stopped = record(desk, path);
        ASSERT_FALSE(stopped);
        const QStringList kept = leftoverTemporaryFiles();
        ASSERT_EQ(kept.size(), 1);
        EXPECT_TRUE(stopped.error().message.contains(kept.front())) << stopped.error().message.toStdString();
        EXPECT_TRUE(QDir(path + QStringLiteral("/inside")).exists());
        // The recording is kept on purpose here, so the test removes it itself; otherwise later
        // checks for leftover files would find it.
        QFile::remove(test::isolatedPath(kept.front()));
    }
}

TEST(ScreenRecorderTest, CancelDeletesTheRecording)
{
    FakeDesk desk;
    const QString path = outputPath(QStringLiteral("cancelled.mp4"));
    ScreenRecorder recorder(path, desk.environment());
    ASSERT_TRUE(wait(recorder.start(Rect(0, 0, 64, 48), {})));
    desk.frame(at(100));
    desk.setClock(at(101));
    ASSERT_TRUE(wait(recorder.stop()));
    ASSERT_TRUE(QFile::exists(path));
    wait(recorder.cancel());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(wait(recorder.stop()).error().message, QStringLiteral("Not recording."));

    // Cancelling a recorder that was never started has to return as well.
    ScreenRecorder unstarted(outputPath(QStringLiteral("never.mp4")), desk.environment());
    wait(unstarted.cancel());
}

// The picture source's end is reported, for the caller to end the recording; a sound source's, as
// a microphone unplugged, is no failure: its track is silent from there on, the rest goes on.
TEST(ScreenRecorderTest, ASourceEndingByItselfIsReportedAndTheRecordingGoesOn)
{
    struct Case {
        const char* name;
        bool sound;
        int reports;
    };
    for (const Case c : {Case{"the picture source", false, 1}, Case{"the sound source", true, 0}}) {
        FakeDesk desk;
        const QString path = outputPath(QStringLiteral("broken.mp4"));
        ScreenRecorder recorder(path, desk.environment());
        std::atomic<int> reports{0};
        recorder.setOnStreamError([&reports](const QString& reason) {
            EXPECT_EQ(reason, QStringLiteral("gone"));
            ++reports;
        });
        RecordingOptions options;
        options.systemAudio = c.sound;
        ASSERT_TRUE(wait(recorder.start(Rect(0, 0, 64, 48), options))) << c.name;
        for (int k = 0; k < 50; ++k) {
            desk.frame(at(100 + k * 0.01));
            // In the first case system sound is off, no sound source was started, and these blocks
            // reach nobody.
            desk.sound(at(100 + k * 0.01));
        }
        if (c.sound)
            desk.breakSound(QStringLiteral("gone"));
        else
            desk.breakFrames(QStringLiteral("gone"));
        // Pictures go on only where the sound source ended. Where the picture source ended, the
        // last picture, at 0.49, has to last until the stop at 1.0, so both files are one second
        // long.
        for (int k = 50; k < 100 && c.sound; ++k)
            desk.frame(at(100 + k * 0.01), Qt::blue);
        desk.setClock(at(101));
        EXPECT_NEAR(recorder.elapsed(), 1.0, 1e-9) << c.name;
        EXPECT_EQ(reports, c.reports) << c.name;
        ASSERT_TRUE(wait(recorder.stop())) << c.name << ": a writer still writing finishes the file";
        EXPECT_NEAR(test::probeMedia(path)->duration, 1.0, 0.05) << c.name;
        if (!c.sound)
            continue;
        EXPECT_GT(test::audioLevel(path, 0, 0.05, 0.45), 0.25) << c.name << ": the sound before its end is kept";
        EXPECT_LT(test::audioLevel(path, 0, 0.55, 0.95), 0.001) << c.name << ": silence after it";
    }
}

TEST(ScreenRecorderTest, AFailedWriteEndsTheRecordingAndKeepsWhatWasWritten)
{
    FakeDesk desk;
    // Mixed afterwards, so the recording is written beside the output first and moved into place.
    desk.mix = RecorderEnvironment::system().mix;
    const QString path = outputPath(QStringLiteral("full.mp4"));
    ScreenRecorder recorder(path, desk.environment());
    std::atomic<int> reports{0};
    recorder.setOnStreamError([&reports](const QString&) { ++reports; });
    RecordingOptions options;
    options.fps = 10;
    options.systemAudio = true;
    options.microphone = true;
    options.separateAudioTracks = false;
    ASSERT_TRUE(wait(recorder.start(Rect(0, 0, 640, 360), options)));
    // In an optional, so that the limit can be lifted before the recording is stopped: finishing
    // the file, moving it into place and probing it must not run into the limit too.
    std::optional<test::FileSizeLimit> limit(std::in_place, 600'000);
    std::mt19937 random(3);
    int k = 0;
    // Ends with the first report. The bound of 400 pictures lets the test fail instead of running
    // on if no report comes. `k` then stands one past the last picture and gives the time of the
    // stop.
    for (; k < 400 && reports == 0; ++k)
        desk.noise(at(100 + k / 10.0), QSize(640, 360), random);
    limit.reset();
    ASSERT_EQ(reports, 1) << "the writer failed only after " << k << " pictures";
    desk.setClock(at(100 + k / 10.0));
    const auto stopped = wait(recorder.stop());
    ASSERT_FALSE(stopped);
    // The recording was written under a hidden name, so naming the output path in the message is
    // right only if what was written has been moved there, which the next checks confirm.
    EXPECT_TRUE(stopped.error().message.contains(path)) << stopped.error().message.toStdString();
    const std::vector<double> times = test::videoPacketTimes(path);
    EXPECT_GT(times.size(), 1u) << "the fragments written before the failure play";
    EXPECT_TRUE(leftoverTemporaryFiles().isEmpty());
}

// A disk that runs full, from the first byte or on the way, loses nothing of a recording that
// another folder can take: the whole of it moves there and goes on, mixed or not, and the full
// folder keeps no file of it.
TEST(ScreenRecorderTest, ARecordingTheDiskRefusesGoesOnWholeInTheOverflowFolder)
{
    const struct {
        const char* what;
        qint64 room;
        bool mixed;
    } cases[] = {{"full from the start", 0, false}, {"full on the way", 4000, false}, {"mixed, full on the way", 4000, true}};
    const QString full = outputPath(QStringLiteral("full disk"));
    const QString overflow = outputPath(QStringLiteral("overflow"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share both folders and the file name, so what the one before left is cleared
        // away first.
        QDir(full).removeRecursively();
        QDir(overflow).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(full) && QDir().mkpath(overflow));
        FakeDesk desk;
        desk.mix = RecorderEnvironment::system().mix;
        RecorderEnvironment environment = desk.environment();
        const qint64 room = c.room;
        // Stands in for the disk: a file inside the `full` folder may grow to `room` bytes, and
        // elsewhere there is no limit. The slash keeps a folder whose name merely begins the same
        // from matching.
        environment.hasRoom = [&full, room](const QString& path, qint64 size) {
            return !path.startsWith(full + u'/') || size <= room;
        };
        // On the heap, so the test can destroy the recorder before it looks at the claims.
        auto recorder = std::make_unique<ScreenRecorder>(full + QStringLiteral("/Clip.mp4"), environment, QString(), overflow);
        std::atomic<int> reports{0};
        recorder->setOnStreamError([&reports](const QString&) { ++reports; });
        RecordingOptions options;
        options.fps = 10;
        options.systemAudio = c.mixed;
        options.microphone = c.mixed;
        options.separateAudioTracks = false;
        // At the recording's own rate, as a live source hands them over: the writer's queue then
        // rides out as long a stall of its encoder as in use. Five times faster, a machine as busy
        // as the whole suite side by side makes of it starves the encoder for longer, and pictures
        // are dropped as they would be on such a machine at that rate.
        desk.picturePace = std::chrono::milliseconds(1000 / options.fps);
        const auto started = wait(recorder->start(Rect(0, 0, 320, 180), options));
        ASSERT_TRUE(started) << started.error().message.toStdString();
        std::mt19937 random(5);
        constexpr int pictures = 30;
        for (int k = 0; k < pictures; ++k)
            desk.noise(at(100 + k / 10.0), QSize(320, 180), random);
        desk.setClock(at(100 + pictures / 10.0));
        const auto stopped = wait(recorder->stop());
        ASSERT_TRUE(stopped) << stopped.error().message.toStdString();
        EXPECT_EQ(*stopped, overflow + QStringLiteral("/Clip.mp4"));
        EXPECT_EQ(recorder->overflowed(), std::optional(ENOSPC));
        // With 4000 bytes of room the file has to exceed 16'000; with none it has to hold
        // something at all.
        EXPECT_GT(QFileInfo(*stopped).size(), 4 * room) << "most of it was written after the move";
        EXPECT_EQ(reports, 0) << "the recording never stopped writing";
        const auto probed = test::probeMedia(*stopped);
        ASSERT_TRUE(probed);
        EXPECT_NEAR(probed->duration, pictures / 10.0, 0.05);
        EXPECT_EQ(probed->count(QStringLiteral("audio")), c.mixed ? 1 : 0);
        const std::vector<double> times = test::videoPacketTimes(*stopped);
        ASSERT_FALSE(times.empty());
        EXPECT_NEAR(times.front(), 0, 1e-3);
        double widestGap = 0;
        for (std::size_t k = 1; k < times.size(); ++k)
            widestGap = std::max(widestGap, times[k] - times[k - 1]);
        // Pictures come 0.1 s apart. Two dropped in a row leave a gap of 0.3 and pass; three leave
        // 0.4 and fail, as would a stretch lost in the move.
        EXPECT_LT(widestGap, 0.35) << "no stretch of the recording went missing";
        EXPECT_TRUE(QDir(full).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << QDir(full).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();
        EXPECT_EQ(QDir(overflow).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Clip.mp4")});
        // Claims are examined once the recorder is gone: one still there for either folder would
        // make a later start treat the finished file as left over.
        recorder.reset();
        for (const platform::FileClaims::Claim& claim : platform::FileClaims::left())
            EXPECT_FALSE(claim.path.startsWith(full) || claim.path.startsWith(overflow))
                << "still claimed: " << claim.path.toStdString();
    }
}

// With nowhere else to go, what was written before the disk ran full is kept, and the reason is
// told in the interface language rather than in the system's.
TEST(ScreenRecorderTest, AFullDiskWithNowhereElseToGoIsToldInTheInterfaceLanguage)
{
    L10n::setLanguage(AppLanguage::uk);
    // Also runs when an `ASSERT` leaves the test early; without it the tests after this one would
    // compare English texts with Ukrainian messages.
    const auto english = qScopeGuard([] { L10n::setLanguage(AppLanguage::en); });
    FakeDesk desk;
    RecorderEnvironment environment = desk.environment();
    // The same limit holds for every path, and the recorder is given no overflow folder, so the
    // recording has to end once the file may not grow further.
    environment.hasRoom = [](const QString&, qint64 size) { return size <= 150'000; };
    const QString path = outputPath(QStringLiteral("nowhere.mp4"));
    ScreenRecorder recorder(path, environment);
    std::atomic<int> reports{0};
    recorder.setOnStreamError([&reports](const QString&) { ++reports; });
    ASSERT_TRUE(wait(recorder.start(Rect(0, 0, 320, 180), {})));
    std::mt19937 random(7);
    int k = 0;
    for (; k < 600 && reports == 0; ++k)
        desk.noise(at(100 + k / 10.0), QSize(320, 180), random);
    ASSERT_EQ(reports, 1);
    desk.setClock(at(100 + k / 10.0));
    const auto stopped = wait(recorder.stop());
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().keptFile, std::optional(path));
    EXPECT_TRUE(stopped.error().message.contains(QStringLiteral("на диску замало вільного місця")))
        << stopped.error().message.toStdString();
    // Nothing was moved, so no overflow is reported even though the disk was full.
    EXPECT_EQ(recorder.overflowed(), std::nullopt);
    // The recording is kept by design, so the test has to clean up after itself.
    QFile::remove(path);
}

TEST(ScreenRecorderTest, CancelWhileStoppingEndsBothAndLeavesNoFile)
{
    // Which of the two gets ahead depends on thread timing, so the race is run several times.
    for (int round = 0; round < 5; ++round) {
        FakeDesk desk;
        const QString path = outputPath(QStringLiteral("raced.mp4"));
        ScreenRecorder recorder(path, desk.environment());
        ASSERT_TRUE(wait(recorder.start(Rect(0, 0, 640, 480), {})));
        for (int k = 0; k < 10; ++k)
            desk.frame(at(100 + k / 30.0), k % 2 ? Qt::red : Qt::blue, QSize(640, 480));
        desk.setClock(at(101));
        QCoro::Task<std::expected<QString, RecordingError>> stopping = recorder.stop();
        // Called while the stop is still pending: both tasks have begun, and neither has been
        // waited for.
        QCoro::Task<void> cancelling = recorder.cancel();
        wait(std::move(cancelling));
        // The result is not checked, as the stop may have finished before the cancel took hold or
        // been ended by it. What counts is that both return and that the file is gone.
        wait(std::move(stopping));
        EXPECT_FALSE(QFile::exists(path)) << round;
    }
}

} // namespace
} // namespace pelmot
