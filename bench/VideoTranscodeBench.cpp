// Ten seconds of a busy 1280×720 clip at 30 fps with a stereo and a mono sound track, rewritten by
// the transcoder: encoded again at half size with each sound track kept, and copied with the sound
// mixed into one; against ffmpeg encoding the same clip to the same size with the same encoders,
// measured in the same run. The clip is made once before anything is timed.
#include "RecordingKit/VideoTranscoder.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace pelmot;

namespace {

QStringList tone(int frequency, const char* layout)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=10,aformat=channel_layouts=%2")
                .arg(frequency)
                .arg(QLatin1String(layout))};
}

const QString& clip()
{
    static const QString path = [] {
        const QString file = test::isolatedRoot() + QStringLiteral("/clip.mp4");
        QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("testsrc2=size=1280x720:rate=30:duration=10")};
        arguments += tone(440, "stereo");
        arguments += tone(660, "mono");
        arguments += {QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:a"),
                      QStringLiteral("-map"), QStringLiteral("2:a"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                      QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"),
                      QStringLiteral("aac"), file};
        test::makeMedia(arguments);
        return file;
    }();
    return path;
}

void run(benchmark::State& state, const VideoTranscoder::Request& request)
{
    const QString output = test::isolatedRoot() + QStringLiteral("/ours.mp4");
    for (auto _ : state)
        if (!VideoTranscoder::transcode(clip(), output, request)) {
            state.SkipWithError("the transcode failed");
            return;
        }
}

void BM_ReencodeKeepingTracks(benchmark::State& state)
{
    VideoTranscoder::Request request;
    request.video = VideoTranscoder::Reencode{RecordingOptions::Codec::h264, 640, 360, 0.15};
    request.audio = VideoTranscoder::KeepTracks{};
    run(state, request);
}
BENCHMARK(BM_ReencodeKeepingTracks)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyMixingTracks(benchmark::State& state)
{
    VideoTranscoder::Request request;
    request.audio = VideoTranscoder::Mix{2};
    run(state, request);
}
BENCHMARK(BM_CopyMixingTracks)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FFmpegReencodeBaseline(benchmark::State& state)
{
    const QString output = test::isolatedRoot() + QStringLiteral("/baseline.mp4");
    for (auto _ : state)
        if (!test::makeMedia({QStringLiteral("-i"), clip(), QStringLiteral("-map"), QStringLiteral("0"),
                              QStringLiteral("-vf"), QStringLiteral("scale=640:360"), QStringLiteral("-c:v"),
                              QStringLiteral("libx264"), QStringLiteral("-c:a"), QStringLiteral("aac"), output})) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
}
BENCHMARK(BM_FFmpegReencodeBaseline)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    test::isolateEnvironment();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
