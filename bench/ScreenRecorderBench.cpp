// Ten seconds of a changing 1920×1080 screen recorded at 30 fps: the CPU seconds the recorder's
// process spends and the frames it loses, against ffmpeg's own X11 grabber with the same encoder,
// preset and bit rate, measured in the same run, with the ratio of the two CPU times. Run it under scripts/lib/test-desktop, whose
// screen is 1920×1080. The changing picture comes from a second process, so its painting is
// counted in neither figure.
#include "Platform/CoordinateSpace.h"
#include "Platform/Screens.h"
#include "RecordingKit/EncoderSettings.h"
#include "RecordingKit/ScreenRecorder.h"
#include "support/AnimatedWindow.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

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

// Ours records first while ffmpeg waits, then ffmpeg records the same changing screen; the
// process's own CPU time is ours, its reaped children's is ffmpeg's. Nothing else is reaped in
// between: both files are read only after both recordings.
void BM_RecorderAgainstX11Grab1080p30(benchmark::State& state)
{
    AnimationProcess animation;
    const auto settings = EncoderSettings::video(RecordingOptions::Codec::h264, 1920, 1080, fps, 0.1);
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

        const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-stats"), QStringLiteral("-y"),
                      QStringLiteral("-f"),
                      QStringLiteral("x11grab"), QStringLiteral("-framerate"), QString::number(fps),
                      QStringLiteral("-video_size"), QStringLiteral("1920x1080"), QStringLiteral("-i"),
                      qEnvironmentVariable("DISPLAY") + QStringLiteral("+0,0"), QStringLiteral("-t"),
                      QString::number(seconds), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                      QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-bf"),
                      QStringLiteral("0"), QStringLiteral("-profile:v"), QStringLiteral("high"),
                      QStringLiteral("-b:v"), QString::number(settings.averageBitRate), QStringLiteral("-g"),
                      QString::number(settings.maxKeyFrameInterval), QStringLiteral("-pix_fmt"),
                      QStringLiteral("yuv420p"), theirs});
        ffmpeg.waitForFinished(-1);
        const double theirCPU = cpuSeconds(RUSAGE_CHILDREN) - childrenBefore;
        // The last progress line holds the totals, "dup=N" among them.
        const QString stats = QString::fromUtf8(ffmpeg.readAllStandardError());
        int repeated = 0;
        for (auto matches = QRegularExpression(QStringLiteral("dup=(\\d+)")).globalMatch(stats); matches.hasNext();)
            repeated = matches.next().captured(1).toInt();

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
