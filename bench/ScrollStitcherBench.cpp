// The cost of stitching full-size captures: 2880 × 1800 frames (a 1440 × 900 point area at
// twice the pixel density) of a generated page, scrolled 300 rows at a time. The capture session
// takes a frame every 120 ms and reads the preview after every append, so those are the budgets.
// Each benchmark reports the median of its single-frame times as `median_ms` and, for `add`, the
// ratio to copying one frame (`x_frame_copy`); the preview is set against building the full
// result image on the same stitch (`preview_vs_image`).
#include "CaptureKit/ScrollStitcher.h"

#include "support/NumberedRows.h"
#include "support/ScrollPages.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

using namespace pelmot;
using Direction = ScrollStitcher::Direction;

namespace {

constexpr int frameWidth = 2880;
constexpr int frameHeight = 1800;
constexpr int header = 120;
constexpr int footer = 80;
constexpr int step = 300;
constexpr int pageRows = 9000;

const QImage& page()
{
    static const QImage page = test::makeScrollPage(pageRows, frameWidth);
    return page;
}

// Frame number `index` of a pass over the page; horizontal frames show the page turned on its
// side, scrolling to the right.
QImage frame(int index, Direction direction)
{
    const QImage vertical = test::scrollFrame(page(), header, footer, frameHeight, index * step);
    return direction == Direction::vertical ? vertical : test::transposed(vertical);
}

constexpr int framesPerPass = (pageRows - frameHeight) / step + 1;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

template <typename Work>
double timed(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What any stitcher pays at least, measured in the same run: copying one frame into memory that
// is already in use, and storing one step's new lines in freshly allocated memory (the stitched
// result has to live somewhere; on some virtual machines touching new pages costs far more
// than copying).
struct Baselines {
    double frameCopySeconds = 0;
    double freshLinesSeconds = 0;
};

const Baselines& baselines()
{
    static const Baselines measured = [] {
        const QImage source = frame(1, Direction::vertical);
        const std::size_t frameWords = std::size_t(frameWidth) * frameHeight;
        const std::size_t stepWords = std::size_t(frameWidth) * step;
        std::vector<std::uint32_t> resident(frameWords, 0);
        std::vector<double> copies, fresh;
        std::vector<std::unique_ptr<std::uint32_t[]>> kept;
        for (int i = 0; i < 2 * framesPerPass; ++i) {
            copies.push_back(timed([&] {
                std::memcpy(resident.data(), source.constBits(), frameWords * 4);
                benchmark::DoNotOptimize(resident.data());
            }));
            fresh.push_back(timed([&] {
                kept.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(stepWords));
                std::memcpy(kept.back().get(), source.constBits(), stepWords * 4);
                benchmark::DoNotOptimize(kept.back().get());
            }));
            if (kept.size() == std::size_t(framesPerPass))
                kept.clear();
        }
        return Baselines{median(copies), median(fresh)};
    }();
    return measured;
}

void reportAgainstBaselines(benchmark::State& state, double medianSeconds)
{
    state.counters["median_ms"] = medianSeconds * 1000;
    state.counters["frame_copy_ms"] = baselines().frameCopySeconds * 1000;
    state.counters["fresh_lines_ms"] = baselines().freshLinesSeconds * 1000;
    state.counters["x_frame_copy"] = medianSeconds / baselines().frameCopySeconds;
}

// Feeds frames to the stitchers one pass over the page after another, timing only `add`.
void runStitch(benchmark::State& state, std::vector<Direction> stitchers, Direction frames, int skippedPasses = 0)
{
    int pass = 0;
    std::vector<std::unique_ptr<ScrollStitcher>> active;
    std::vector<double> seconds;
    int index = 0;
    for (auto _ : state) {
        if (index == 0) {
            ++pass;
            active.clear();
            for (Direction direction : stitchers)
                active.push_back(std::make_unique<ScrollStitcher>(direction, 30000));
        }
        const QImage next = frame(index, frames);
        const double elapsed = timed([&] {
            for (auto& stitcher : active)
                benchmark::DoNotOptimize(stitcher->add(next));
        });
        state.SetIterationTime(elapsed);
        if (index > 0 && pass > skippedPasses)
            seconds.push_back(elapsed);
        index = (index + 1) % framesPerPass;
    }
    reportAgainstBaselines(state, median(seconds));
}

void addVertical(benchmark::State& state) { runStitch(state, {Direction::vertical}, Direction::vertical); }
void addHorizontal(benchmark::State& state) { runStitch(state, {Direction::horizontal}, Direction::horizontal); }
// Before the direction is known the session feeds every frame to both stitchers.
void addBothBeforeTheLock(benchmark::State& state)
{
    runStitch(state, {Direction::vertical, Direction::horizontal}, Direction::vertical);
}

// The same with the memory of earlier passes kept by the allocator and reused, so that what is
// left is the stitcher's own work, without the cost of the system handing out new pages.
void addVerticalInReusedMemory(benchmark::State& state)
{
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    runStitch(state, {Direction::vertical}, Direction::vertical, 1);
}

void addUnchanged(benchmark::State& state)
{
    ScrollStitcher stitcher(Direction::vertical, 30000);
    const QImage still = frame(3, Direction::vertical);
    stitcher.add(frame(2, Direction::vertical));
    stitcher.add(still);
    std::vector<double> seconds;
    for (auto _ : state) {
        const double elapsed = timed([&] { benchmark::DoNotOptimize(stitcher.add(still)); });
        state.SetIterationTime(elapsed);
        seconds.push_back(elapsed);
    }
    reportAgainstBaselines(state, median(seconds));
}

// A frame the page has gone past: nothing is shared, so every candidate the search narrows down
// to is checked pixel by pixel and none proves a shift. On rows of text most candidates pass
// the line test, the costliest case; on the generated page they fail early.
void addBeyondReach(benchmark::State& state, const QImage& reference, const QImage& beyond)
{
    ScrollStitcher stitcher(Direction::vertical, 30000);
    stitcher.add(reference);
    std::vector<double> seconds;
    for (auto _ : state) {
        const double elapsed = timed([&] { benchmark::DoNotOptimize(stitcher.add(beyond)); });
        state.SetIterationTime(elapsed);
        seconds.push_back(elapsed);
    }
    reportAgainstBaselines(state, median(seconds));
}

void addBeyondReachOfAPage(benchmark::State& state)
{
    addBeyondReach(state, frame(0, Direction::vertical), frame(7, Direction::vertical));
}

void addBeyondReachOfTextRows(benchmark::State& state)
{
    // Rows 24 lines apart, as a terminal's, moved by more than a frame's height.
    static const QImage rows = test::NumberedRows::page(1, 160, frameWidth, 24);
    addBeyondReach(state, rows.copy(0, 0, frameWidth, frameHeight), rows.copy(0, 80 * 24, frameWidth, frameHeight));
}

// After each append of a full pass: what the session's preview costs, against building the whole
// result image, which the preview replaces.
void previewAfterAppend(benchmark::State& state, Direction direction)
{
    std::vector<double> previewSeconds, imageSeconds;
    std::unique_ptr<ScrollStitcher> stitcher;
    std::unique_ptr<ScrollStitcher> twin;
    int index = 0;
    for (auto _ : state) {
        if (index == 0) {
            stitcher = std::make_unique<ScrollStitcher>(direction, 30000);
            twin = std::make_unique<ScrollStitcher>(direction, 30000);
        }
        const QImage next = frame(index, direction);
        stitcher->add(next);
        twin->add(next);
        const double elapsed = timed([&] { benchmark::DoNotOptimize(stitcher->preview()); });
        state.SetIterationTime(elapsed);
        previewSeconds.push_back(elapsed);
        imageSeconds.push_back(timed([&] { benchmark::DoNotOptimize(twin->image()); }));
        index = (index + 1) % framesPerPass;
    }
    const double previewMedian = median(previewSeconds);
    const double imageMedian = median(imageSeconds);
    state.counters["median_ms"] = previewMedian * 1000;
    state.counters["image_median_ms"] = imageMedian * 1000;
    state.counters["preview_vs_image"] = imageMedian > 0 ? previewMedian / imageMedian : 0;
}

void previewVertical(benchmark::State& state) { previewAfterAppend(state, Direction::vertical); }
void previewHorizontal(benchmark::State& state) { previewAfterAppend(state, Direction::horizontal); }

} // namespace

BENCHMARK(addVertical)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3 * framesPerPass);
BENCHMARK(addHorizontal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3 * framesPerPass);
BENCHMARK(addBothBeforeTheLock)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3 * framesPerPass);
BENCHMARK(addUnchanged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(addBeyondReachOfAPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(addBeyondReachOfTextRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(previewVertical)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2 * framesPerPass);
BENCHMARK(previewHorizontal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2 * framesPerPass);
// Last: it changes the allocator's settings for the rest of the process.
BENCHMARK(addVerticalInReusedMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3 * framesPerPass);

BENCHMARK_MAIN();
