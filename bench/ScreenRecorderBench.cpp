// Ten seconds of a changing 1920×1080 screen recorded at 30 fps: the CPU seconds the recorder's
// process spends and the frames it loses, against ffmpeg's own X11 grabber with the same encoder,
// preset and bit rate, measured in the same run. Run it under scripts/lib/test-desktop, whose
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

// `repeated` counts frames the grabber missed and the file shows again in their place.
void report(benchmark::State& state, double cpu, const QString& path, int repeated = 0)
{
    const auto frames = test::videoPacketTimes(path).size();
    state.counters["cpu_seconds"] = cpu;
    state.counters["frames"] = double(frames);
    state.counters["dropped"] = std::max(0.0, double(seconds * fps) - double(frames)) + repeated;
    QFile::remove(path);
}

void BM_Recorder1080p30(benchmark::State& state)
{
    AnimationProcess animation;
    for (auto _ : state) {
        const QString path = test::isolatedRoot() + QStringLiteral("/recorder.mp4");
        const double before = cpuSeconds(RUSAGE_SELF);
        ScreenRecorder recorder(path);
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
        report(state, cpuSeconds(RUSAGE_SELF) - before, path);
    }
}
BENCHMARK(BM_Recorder1080p30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_X11GrabBaseline1080p30(benchmark::State& state)
{
    AnimationProcess animation;
    const auto settings = EncoderSettings::video(RecordingOptions::Codec::h264, 1920, 1080, fps, 0.1);
    for (auto _ : state) {
        const QString path = test::isolatedRoot() + QStringLiteral("/baseline.mp4");
        const double before = cpuSeconds(RUSAGE_CHILDREN);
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
                      QStringLiteral("yuv420p"), path});
        ffmpeg.waitForFinished(-1);
        // The last progress line holds the totals, "dup=N" among them.
        const QString stats = QString::fromUtf8(ffmpeg.readAllStandardError());
        const auto duplicated = QRegularExpression(QStringLiteral("dup=(\\d+)")).globalMatch(stats);
        int repeated = 0;
        for (auto matches = duplicated; matches.hasNext();)
            repeated = matches.next().captured(1).toInt();
        report(state, cpuSeconds(RUSAGE_CHILDREN) - before, path, repeated);
    }
}
BENCHMARK(BM_X11GrabBaseline1080p30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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
