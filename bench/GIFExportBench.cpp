// Five seconds of a busy 1280×720 clip exported as a 640-pixel-wide GIF at 15 fps: wall time and
// file size of our exporter against ffmpeg's two-pass palettegen/paletteuse on the same clip and
// settings, measured in the same run. The clip is made once before either is timed.
#include "RecordingKit/GIFExporter.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <benchmark/benchmark.h>

using namespace pelmot;

namespace {

// Both sides read these two constants, the exporter as arguments and ffmpeg through its filter
// string, so a change here keeps the comparison like for like.
constexpr int fps = 15;
constexpr int width = 640;

const QString& clip()
{
    // The lambda runs on the first call alone; later calls return the stored path of the same
    // clip.
    static const QString path = [] {
        const QString file = test::isolatedRoot() + QStringLiteral("/clip.mp4");
        // The source has 30 × 5 = 150 frames. At 15 fps about 75 remain, and 1280×720 scaled to
        // 640 wide becomes 640×360.
        test::makeMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("testsrc2=size=1280x720:rate=30:duration=5"), QStringLiteral("-c:v"),
                         QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), file});
        return file;
    }();
    return path;
}

void BM_GIFExporter(benchmark::State& state)
{
    const QString output = test::isolatedRoot() + QStringLiteral("/ours.gif");
    // A failed export ends the benchmark at once, before the counter is set, so no size is
    // reported for it.
    for (auto _ : state)
        if (!GIFExporter::exportVideo(clip(), output, fps, width)) {
            state.SkipWithError("the export failed");
            return;
        }
    state.counters["bytes"] = double(QFileInfo(output).size());
}
// Wall time includes work on other threads or in a child process, which the calling thread's CPU
// time would leave out.
BENCHMARK(BM_GIFExporter)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FFmpegPaletteBaseline(benchmark::State& state)
{
    const QString output = test::isolatedRoot() + QStringLiteral("/baseline.gif");
    // The filter splits the frames in two: [a] builds a palette for each single frame and [b] is
    // drawn with it. new=1 belongs with stats_mode=single, since it makes paletteuse take up each
    // new palette. The -1 derives the height from the aspect ratio.
    const QString filter = QStringLiteral("fps=%1,scale=%2:-1:flags=bicubic,split[a][b];[a]palettegen=stats_mode=single"
                                          "[p];[b][p]paletteuse=new=1:dither=none")
                               .arg(fps)
                               .arg(width);
    for (auto _ : state)
        if (!test::makeMedia({QStringLiteral("-i"), clip(), QStringLiteral("-filter_complex"), filter,
                              QStringLiteral("-loop"), QStringLiteral("0"), output})) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    state.counters["bytes"] = double(QFileInfo(output).size());
}
BENCHMARK(BM_FFmpegPaletteBaseline)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // This comes first because the benchmarks build their paths from isolatedRoot().
    test::isolateEnvironment();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
