// The time from a "capture-fullscreen" command to the written file, on the X display the
// benchmark runs on (run it under scripts/lib/test-desktop for the 1920×1080 test screen). The
// baseline is the bare screen grab of the same area, measured in the same run, so the ratio shows
// what delivery adds: naming, encoding, writing and the after-capture actions.
#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureKit/ScreenGeometry.h"
#include "CaptureKit/Screenshotter.h"
#include "Platform/Defaults.h"
#include "Quillmark/Capture/CaptureCoordinator.h"
#include "Quillmark/Capture/CaptureScreens.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Settings/SettingsStore.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QFile>

#include <benchmark/benchmark.h>

using namespace pelmot;

namespace {

QCoro::Task<> grab(Rect quartz, bool& done)
{
    // Named before awaiting: g++ 12 destroys a temporary inside a co_await expression twice.
    std::vector<uint32_t> included;
    auto image = co_await Screenshotter::capture(quartz, false, std::move(included));
    benchmark::DoNotOptimize(image);
    done = true;
}

void BM_ScreenGrabBaseline(benchmark::State& state)
{
    const Rect frame = CaptureScreens::activeScreenFrame();
    const Rect quartz = ScreenGeometry::quartzRect(frame, CaptureScreens::primaryHeight());
    for (auto _ : state) {
        bool done = false;
        grab(quartz, done);
        test::waitUntil([&] { return done; });
    }
}
BENCHMARK(BM_ScreenGrabBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CommandToWrittenFile(benchmark::State& state)
{
    SettingsStore settings(platform::Defaults::standard());
    settings.reset();
    CaptureHistoryStore history;
    CaptureCoordinator coordinator(settings, history);
    coordinator.services().playSound = [](Sounds::Event) {};
    int added = 0;
    QObject::connect(&history, &CaptureHistoryStore::allMediaChanged, [&] { ++added; });
    for (auto _ : state) {
        const int before = added;
        coordinator.perform(AppCommand::captureFullscreen);
        test::waitUntil([&] { return added > before && !coordinator.isBusy(); });
        state.PauseTiming();
        // Files of the same second would otherwise take " (2)", " (3)"… names.
        QFile::remove(history.allMedia().front().url.toLocalFile());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CommandToWrittenFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    test::isolateEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelmot"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
