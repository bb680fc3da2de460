// What recording costs the recorder's process against ffmpeg's own X11 grabber with the same
// encoder, preset and bit rate, measured in the same run, with the ratio of the CPU times. Run it
// under scripts/lib/test-desktop, whose screen is 1920×1080.
//
// Ten seconds of a changing full screen at 30 fps: the CPU seconds and the frames each loses.
// The changing picture comes from a second process, so its painting is counted in neither figure.
//
// Ten seconds of a quiet 1600×900 area, as the user records it: the countdown, the recording
// and the stop, each with its CPU seconds, and all of them against ffmpeg grabbing the same area
// for as long.
#include "CaptureHistory/CaptureHistoryStore.h"
#include "Platform/CoordinateSpace.h"
#include "Platform/Defaults.h"
#include "Platform/Screens.h"
#include "Quillmark/Capture/CaptureCoordinator.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Recording/RecordingSession.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "RecordingKit/EncoderSettings.h"
#include "RecordingKit/ScreenRecorder.h"
#include "support/AnimatedWindow.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>

using namespace pelmot;

namespace {

constexpr int seconds = 10;
constexpr int fps = 30;

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto toSeconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
}

struct AnimationProcess {
    AnimationProcess()
    {
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--animate")});
        process.waitForStarted();
        test::waitUntil([] { return false; }, std::chrono::milliseconds(1000));
    }
    ~AnimationProcess()
    {
        process.kill();
        process.waitForFinished();
    }
    QProcess process;
};

// Frames the file lacks: a gap between two pictures longer than one frame stands for the frames
// that were not taken in it. `repeated` adds the frames a constant-rate file shows twice in place
// of the ones its grabber missed.
double lostFrames(const QString& path, int repeated)
{
    const auto times = test::videoPacketTimes(path);
    double lost = repeated;
    for (std::size_t i = 1; i < times.size(); ++i)
        lost += std::max(0.0, std::round((times[i] - times[i - 1]) * fps) - 1);
    return lost;
}

struct X11Grab {
    double cpuSeconds = 0;
    // Frames ffmpeg showed twice in place of ones its grabber missed.
    int repeated = 0;
};

// `area` of the screen for `seconds` at `fps`, encoded as the recorder encodes. Nothing else may
// be reaped meanwhile: the CPU time is that of the reaped children.
X11Grab grabWithFFmpeg(const QRect& area, const QString& output)
{
    const auto settings = EncoderSettings::video(RecordingOptions::Codec::h264, area.width(), area.height(), fps, 0.1);
    const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-stats"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-framerate"), QString::number(fps),
                  QStringLiteral("-video_size"), QStringLiteral("%1x%2").arg(area.width()).arg(area.height()),
                  QStringLiteral("-i"),
                  qEnvironmentVariable("DISPLAY") + QStringLiteral("+%1,%2").arg(area.x()).arg(area.y()),
                  QStringLiteral("-t"), QString::number(seconds), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                  QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-bf"), QStringLiteral("0"),
                  QStringLiteral("-profile:v"), QStringLiteral("high"), QStringLiteral("-b:v"),
                  QString::number(settings.averageBitRate), QStringLiteral("-g"),
                  QString::number(settings.maxKeyFrameInterval), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), output});
    ffmpeg.waitForFinished(-1);
    X11Grab grab;
    grab.cpuSeconds = cpuSeconds(RUSAGE_CHILDREN) - childrenBefore;
    // The last progress line holds the totals, "dup=N" among them.
    const QString stats = QString::fromUtf8(ffmpeg.readAllStandardError());
    for (auto matches = QRegularExpression(QStringLiteral("dup=(\\d+)")).globalMatch(stats); matches.hasNext();)
        grab.repeated = matches.next().captured(1).toInt();
    return grab;
}

// Ours records first while ffmpeg waits, then ffmpeg records the same changing screen; the
// process's own CPU time is ours, its reaped children's is ffmpeg's. Nothing else is reaped in
// between: both files are read only after both recordings.
void BM_RecorderAgainstX11Grab1080p30(benchmark::State& state)
{
    AnimationProcess animation;
    for (auto _ : state) {
        const QString ours = test::isolatedRoot() + QStringLiteral("/recorder.mp4");
        const QString theirs = test::isolatedRoot() + QStringLiteral("/x11grab.mp4");

        const double selfBefore = cpuSeconds(RUSAGE_SELF);
        ScreenRecorder recorder(ours);
        const Rect screen = platform::Screens::all().front().frame;
        if (!QCoro::waitFor(recorder.start(screen, {}))) {
            state.SkipWithError("the recorder did not start");
            return;
        }
        test::waitUntil([] { return false; }, std::chrono::seconds(seconds));
        if (!QCoro::waitFor(recorder.stop())) {
            state.SkipWithError("the recorder did not finish");
            return;
        }
        const double ourCPU = cpuSeconds(RUSAGE_SELF) - selfBefore;

        const X11Grab grabbed = grabWithFFmpeg(QRect(0, 0, 1920, 1080), theirs);
        const double theirCPU = grabbed.cpuSeconds;
        const int repeated = grabbed.repeated;
        state.counters["recorder_cpu_s"] = ourCPU;
        state.counters["x11grab_cpu_s"] = theirCPU;
        state.counters["cpu_ratio"] = theirCPU > 0 ? ourCPU / theirCPU : 0;
        state.counters["recorder_frames"] = double(test::videoPacketTimes(ours).size());
        state.counters["recorder_lost"] = lostFrames(ours, 0);
        state.counters["x11grab_frames"] = double(test::videoPacketTimes(theirs).size());
        state.counters["x11grab_lost"] = lostFrames(theirs, repeated);
        QFile::remove(ours);
        QFile::remove(theirs);
    }
}
BENCHMARK(BM_RecorderAgainstX11Grab1080p30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The application's own event loop, looked in on now and then, until `condition` holds: a
// tighter wait would cost more than a quiet recording does.
void runUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    check.start(100);
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec();
}

// The application's own event loop for `duration`, woken by nothing of the bench's own.
void runFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// A quiet area recorded as the user records it, with the settings a new user has: from the
// record command's start through the countdown, ten seconds, and the stop until the file is
// handed over and the work it starts has settled. Then ffmpeg grabs the same area as long.
void BM_QuietRecordingAgainstX11Grab(benchmark::State& state)
{
    const QRect area(160, 90, 1600, 900);
    SettingsStore settings(platform::Defaults::standard());
    settings.reset();
    CaptureHistoryStore history;
    CaptureCoordinator coordinator(settings, history);
    coordinator.services().present = [&state](const CaptureError& error) {
        state.SkipWithError(error.message.toStdString().c_str());
    };
    // A user records a while after the start, by when the start's own work is done.
    runFor(std::chrono::milliseconds(1500));
    for (auto _ : state) {
        const double start = cpuSeconds(RUSAGE_SELF);
        coordinator.restartRecording(fromQtRect(QRectF(area), platform::Screens::primaryHeight()), false, std::nullopt);
        RecordingSession* session = nullptr;
        runUntil([&] { return (session = coordinator.recording()) && session->isRunning(); },
                 std::chrono::seconds(30));
        if (!session || !session->isRunning()) {
            state.SkipWithError("the recording did not start");
            return;
        }
        const double recording = cpuSeconds(RUSAGE_SELF);
        runFor(std::chrono::seconds(seconds));
        const double stopping = cpuSeconds(RUSAGE_SELF);
        auto stop = session->stop();
        runUntil([&] { return coordinator.recording() == nullptr; }, std::chrono::seconds(30));
        runFor(std::chrono::seconds(2));
        const double end = cpuSeconds(RUSAGE_SELF);

        const QString theirs = test::isolatedRoot() + QStringLiteral("/x11grab.mp4");
        const X11Grab grabbed = grabWithFFmpeg(area, theirs);
        state.counters["countdown_cpu_s"] = recording - start;
        state.counters["recording_cpu_s"] = stopping - recording;
        state.counters["stop_cpu_s"] = end - stopping;
        state.counters["recorder_cpu_s"] = end - start;
        state.counters["x11grab_cpu_s"] = grabbed.cpuSeconds;
        state.counters["cpu_ratio"] = grabbed.cpuSeconds > 0 ? (end - start) / grabbed.cpuSeconds : 0;
        QFile::remove(theirs);
    }
}
BENCHMARK(BM_QuietRecordingAgainstX11Grab)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    test::isolateEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelmot"));
    if (argc > 1 && QByteArray(argv[1]) == "--animate") {
        test::AnimatedWindow animation(QGuiApplication::primaryScreen()->geometry());
        return app.exec();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
