// The editor's canvas redraws the whole document on every mouse move of a drag, so a frame must
// stay well inside 16 ms for what the window shows. Measured on a 5K screenshot with 30 marks and
// shadows on: the full export; the canvas at fit-to-window (half size) and at 100 % (a 2560 × 1440
// window onto the picture) repainting an unchanged document, after a mark changed, with nothing
// kept yet, and after a step of zooming; a frame of a drag as the canvas draws it at both zooms;
// frames as the canvas's widget paints them after a step of zooming (small steps and a notched
// wheel's) and of scrolling, with their 90th percentile and slowest frame, and the time from a
// zoom step until its exact picture is on screen; and the one-off first pixelate and blur of the
// whole picture.
// Every median is set against copying the 5K picture into a 5K bitmap, measured in the same run.
// Run it under `taskset -c 0,1` to see what a two-core machine sees.
#include "AnnotateEditor/AnnotateOptions.h"
#include "AnnotateEditor/AnnotationRenderer.h"
#include "AnnotateEditor/CanvasFrameCache.h"
#include "CaptureKit/ImageFilters.h"

#include "Platform/Defaults.h"
#include "support/AnnotationFixtures.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace pelmot;

namespace {

const AnnotationDocument& document()
{
    static const AnnotationDocument doc = test::largeDocument(30);
    return doc;
}

void configure(benchmark::internal::Benchmark* bench)
{
    // The canvas blurs shadows on several threads; their time counts too.
    bench->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true)->UseRealTime()->MeasureProcessCPUTime();
}

void BaselineCopy5K(benchmark::State& state)
{
    const QImage& base = document().baseImage;
    QImage target(base.size(), QImage::Format_ARGB32_Premultiplied);
    // Touched first, so that the copy is measured rather than the kernel handing out fresh pages.
    target.fill(Qt::transparent);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawImage(0, 0, base);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

void RenderExport5K(benchmark::State& state)
{
    for (auto _ : state) {
        QImage out = AnnotationRenderer::render(document());
        benchmark::DoNotOptimize(out.constBits());
    }
}

// The canvas draws into its window at the window's magnification; `state.range(0)` is the
// magnification in percent, and the window is 2560 × 1440 pixels. `change` runs before every frame,
// on the document and on the caches the canvas keeps between frames.
template<typename Change>
void canvasFrames(benchmark::State& state, Change change)
{
    const double magnification = state.range(0) / 100.0;
    QImage window(2560, 1440, QImage::Format_ARGB32_Premultiplied);
    AnnotationDocument shown = document();
    auto cache = std::make_unique<RenderCache>();
    auto frames = std::make_unique<CanvasFrameCache>();
    const auto frame = [&] {
        QPainter painter(&window);
        painter.setClipRect(window.rect());
        // At 100 % the window shows the middle of the picture.
        if (magnification >= 1)
            painter.translate(-1280, -720);
        painter.scale(magnification, magnification);
        frames->draw(shown, std::nullopt, painter, *cache);
        painter.end();
        benchmark::DoNotOptimize(window.constBits());
    };
    // The window has been shown before: its first frame is not what is measured.
    frame();
    for (auto _ : state) {
        change(shown, cache, frames);
        frame();
    }
}

// The whole window painted again over an unchanged document: a selection, the pointer's shape, a
// window uncovered.
void CanvasFrame(benchmark::State& state)
{
    canvasFrames(state, [](auto&...) {});
}

// A frame after one mark changed, as after an edit, an undo or a redo.
void CanvasEditFrame(benchmark::State& state)
{
    int step = 0;
    canvasFrames(state, [&](AnnotationDocument& shown, auto&...) {
        // Every mark turns black in turn, then red again.
        shown.items[std::size_t(step % 30)].style.color =
            (step / 30) % 2 ? AnnotationColor::redColor() : AnnotationColor::blackColor();
        ++step;
    });
}

// The first frame at a magnification, when the canvas has nothing kept yet.
void CanvasFirstFrame(benchmark::State& state)
{
    canvasFrames(state, [](AnnotationDocument&, std::unique_ptr<RenderCache>& cache,
                           std::unique_ptr<CanvasFrameCache>& frames) {
        cache = std::make_unique<RenderCache>();
        frames = std::make_unique<CanvasFrameCache>();
    });
}

// The first frame after one step of zooming, as Ctrl+wheel makes it: the canvas keeps what it
// kept, but every frame is at a magnification it has not drawn before. `state.range(0)` is where
// the steps start, in percent.
void CanvasZoomFrame(benchmark::State& state)
{
    const double start = state.range(0) / 100.0;
    QImage window(2560, 1440, QImage::Format_ARGB32_Premultiplied);
    const AnnotationDocument& shown = document();
    RenderCache cache;
    CanvasFrameCache frames;
    int step = 0;
    const auto frame = [&] {
        // Small steps that never repeat, so that nothing drawn at an earlier zoom fits.
        const double magnification = start * (1 + 0.0001 * (step++ % 1000));
        QPainter painter(&window);
        painter.setClipRect(window.rect());
        if (magnification >= 1)
            painter.translate(-1280, -720);
        painter.scale(magnification, magnification);
        frames.draw(shown, std::nullopt, painter, cache);
        painter.end();
        benchmark::DoNotOptimize(window.constBits());
    };
    frame();
    for (auto _ : state)
        frame();
}

// One frame of a drag that draws a new 31st mark, as the canvas paints it: what lies under the
// mark is kept from the first frame at the view's resolution. `state.range(0)` is the
// magnification in per mille: 1000 is 100 %, 486 fits the whole picture into the window.
void DragFrame(benchmark::State& state)
{
    const double magnification = state.range(0) / 1000.0;
    QImage window(2560, 1440, QImage::Format_ARGB32_Premultiplied);
    AnnotationDocument dragged = document();
    Annotation mark = dragged.items.front();
    mark.id = QUuid::createUuid();
    mark.start = Point{1800, 1000};
    dragged.items.push_back(mark);
    RenderCache cache;
    CanvasFrameCache frames;
    int step = 0;
    for (auto _ : state) {
        dragged.items.back().end = Point{2400.0 + (step % 200), 1500.0 + (step % 150)};
        ++step;
        QPainter painter(&window);
        painter.setClipRect(window.rect());
        if (magnification >= 1)
            painter.translate(-1280, -720);
        painter.scale(magnification, magnification);
        frames.draw(dragged, mark.id, painter, cache);
        painter.end();
        benchmark::DoNotOptimize(window.constBits());
    }
}

// The canvas as its widget paints it: the painter spans the whole magnified canvas and is clipped
// to the part the 2560 × 1440 viewport shows. Like the widget, a frame after a zoom shows the kept
// picture scaled while the exact one is made on another thread; `ready` counts those made.
class WidgetCanvas {
public:
    WidgetCanvas() { m_frames.drawZoomsAhead([this] { ++m_ready; }); }

    void frame(double magnification, QPoint corner)
    {
        static QImage widget(5200, 3000, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&widget);
        painter.setClipRect(QRect(corner, QSize(2560, 1440)));
        painter.scale(magnification, magnification);
        m_frames.draw(document(), std::nullopt, painter, m_cache);
        painter.end();
        benchmark::DoNotOptimize(widget.constBits());
    }
    int ready() const { return m_ready; }

private:
    RenderCache m_cache;
    std::atomic<int> m_ready = 0;
    CanvasFrameCache m_frames;
};

void reportPercentiles(benchmark::State& state, std::vector<double>& times)
{
    std::sort(times.begin(), times.end());
    state.counters["p90_ms"] = times[std::min(times.size() - 1, times.size() * 9 / 10)];
    state.counters["max_ms"] = times.back();
}

double millisecondsSince(std::chrono::steady_clock::time_point begin)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

// Frames as the widget paints them; `view(step)` gives the magnification and the viewport's top-left
// corner in the widget for each frame. Every frame's time is kept, and the 90th percentile and the
// slowest are reported beside the median, as a stutter shows in them.
template<typename View>
void widgetFrames(benchmark::State& state, View view)
{
    WidgetCanvas canvas;
    int step = 0;
    const auto frame = [&] {
        const auto [magnification, corner] = view(step++);
        canvas.frame(magnification, corner);
    };
    frame();
    std::vector<double> times;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        frame();
        times.push_back(millisecondsSince(begin));
    }
    reportPercentiles(state, times);
}

// Where a Ctrl+wheel step from `start` times `1 + 0.0001 step` puts the view, its centre staying.
std::pair<double, QPoint> zoomStep(double start, int step)
{
    const double magnification = start * (1 + 0.0001 * (step % 1000));
    const QPointF centre = QPointF(2560, 1440) * magnification;
    return std::pair(magnification, (centre - QPointF(1280, 720)).toPoint());
}

// One step of Ctrl+wheel zooming from `state.range(0)` percent, the viewport's centre staying
// where it is; steps that never repeat, so that nothing kept at an earlier zoom fits.
void WidgetZoomFrame(benchmark::State& state)
{
    const double start = state.range(0) / 100.0;
    widgetFrames(state, [&](int step) { return zoomStep(start, step); });
}

// Steps of a notched wheel, a quarter in or out each, from 64 % up to 156 % and back down, the
// viewport's centre staying; a small drift keeps every step's magnification new.
void WidgetWheelZoomFrame(benchmark::State& state)
{
    widgetFrames(state, [](int step) {
        const int phase = step % 8;
        const int notch = phase < 4 ? phase : 8 - phase;
        return zoomStep(0.64 * std::pow(1.25, notch), step);
    });
}

// One step of zooming as in WidgetZoomFrame, and the time until the exact picture at the new zoom
// is on screen: the widget repaints as soon as the other thread has made it.
void WidgetZoomSettled(benchmark::State& state)
{
    const double start = state.range(0) / 100.0;
    WidgetCanvas canvas;
    int step = 0;
    const auto [magnification, corner] = zoomStep(start, step++);
    canvas.frame(magnification, corner);
    std::vector<double> times;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        const int made = canvas.ready();
        const auto [magnification, corner] = zoomStep(start, step++);
        canvas.frame(magnification, corner);
        while (canvas.ready() == made)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        canvas.frame(magnification, corner);
        times.push_back(millisecondsSince(begin));
    }
    reportPercentiles(state, times);
}

// A 40-pixel step of the scroll wheel at 100 %, down and back up again.
void WidgetScrollFrame(benchmark::State& state)
{
    widgetFrames(state, [](int step) {
        const int phase = step % 40;
        const int down = phase < 20 ? phase : 40 - phase;
        return std::pair(1.0, QPoint(1280, 400 + 40 * down));
    });
}

void FirstPixelate5K(benchmark::State& state)
{
    for (auto _ : state) {
        QImage out = ImageFilters::pixelated(document().baseImage, 20);
        benchmark::DoNotOptimize(out.constBits());
    }
}

void FirstBlur5K(benchmark::State& state)
{
    for (auto _ : state) {
        QImage out = ImageFilters::gaussianBlurred(document().baseImage, 24);
        benchmark::DoNotOptimize(out.constBits());
    }
}

// Prints each benchmark's median and its ratio to the baseline once the run is over.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.aggregate_name == "median") {
                const auto counter = [&](const char* name) {
                    const auto found = run.counters.find(name);
                    return found == run.counters.end() ? 0.0 : double(found->second);
                };
                m_medians.push_back({run.run_name.str(), run.GetAdjustedRealTime(), counter("p90_ms"),
                                     counter("max_ms")});
            }
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        double baseline = 0;
        for (const Median& median : m_medians) {
            if (median.name.rfind("BaselineCopy5K", 0) == 0)
                baseline = median.time;
        }
        std::printf("\n%-36s %10s %8s %10s %10s\n", "median", "ms", "x copy", "p90 ms", "max ms");
        for (const Median& median : m_medians) {
            std::printf("%-36s %10.2f %8.2f", median.name.c_str(), median.time, baseline > 0 ? median.time / baseline : 0.0);
            if (median.p90 > 0)
                std::printf(" %10.2f %10.2f", median.p90, median.max);
            std::printf("\n");
        }
    }

private:
    // Of the repetitions' medians; p90 and max are those of single frames, where measured.
    struct Median {
        std::string name;
        double time = 0;
        double p90 = 0;
        double max = 0;
    };
    std::vector<Median> m_medians;
};

} // namespace

BENCHMARK(BaselineCopy5K)->Apply(configure);
BENCHMARK(RenderExport5K)->Apply(configure);
BENCHMARK(CanvasFrame)->Arg(50)->Arg(100)->Apply(configure);
BENCHMARK(CanvasEditFrame)->Arg(50)->Arg(100)->Apply(configure);
BENCHMARK(CanvasFirstFrame)->Arg(50)->Arg(100)->Apply(configure);
BENCHMARK(CanvasZoomFrame)->Arg(50)->Arg(100)->Apply(configure);
BENCHMARK(DragFrame)->Arg(486)->Arg(1000)->Apply(configure);
BENCHMARK(WidgetZoomFrame)->Arg(50)->Arg(100)->Apply(configure);
BENCHMARK(WidgetWheelZoomFrame)->Apply(configure);
BENCHMARK(WidgetZoomSettled)->Arg(50)->Arg(100)->Apply(configure);
BENCHMARK(WidgetScrollFrame)->Apply(configure);
BENCHMARK(FirstPixelate5K)->Apply(configure);
BENCHMARK(FirstBlur5K)->Apply(configure);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The shadow switch lives in the user defaults; a private folder keeps the user's own untouched.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    // Shadows are the expensive case the editor must still draw in time.
    platform::Defaults::standard().set(QString::fromLatin1(AnnotateOptions::objectShadowKey), true);
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
