// The time from a "capture-fullscreen" command to the written file, on the X display the
// benchmark runs on (run it under scripts/lib/test-desktop for the 1920×1080 test screen, or on an
// Xvfb of its own with "-screen 0 3840x2160x24"). The baseline is the bare screen grab of the same
// area, measured in the same run, so the ratio shows what delivery adds: naming, encoding, writing
// and the after-capture actions. The whole road a user takes, from Alt+Shift+3 pressed on the
// display to the file in place, is measured against the pipeline alone: grab, encode and write.
#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureKit/ScreenGeometry.h"
#include "CaptureKit/Screenshotter.h"
#include "Platform/Defaults.h"
#include "Quillmark/Capture/CaptureCoordinator.h"
#include "Quillmark/Capture/CaptureScreens.h"
#include "CaptureKit/ImageExport.h"
#include "Platform/AtomicFile.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Settings/SettingsStore.h"
#include "Quillmark/Shell/ShortcutStore.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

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

// The path by value: a coroutine outlives the caller's temporaries.
QCoro::Task<> grabEncodeWrite(Rect quartz, QString path, bool& done)
{
    std::vector<uint32_t> included;
    auto image = co_await Screenshotter::capture(quartz, false, std::move(included));
    const auto bytes = ImageExport::data(*image, ImageFormat::png, 0.9);
    benchmark::DoNotOptimize(platform::writeFileAtomically(path, *bytes, 0600));
    done = true;
}

void BM_PipelineBaseline(benchmark::State& state)
{
    const Rect frame = CaptureScreens::activeScreenFrame();
    const Rect quartz = ScreenGeometry::quartzRect(frame, CaptureScreens::primaryHeight());
    QTemporaryDir folder;
    for (auto _ : state) {
        bool done = false;
        grabEncodeWrite(quartz, folder.filePath(QStringLiteral("shot.png")), done);
        test::waitUntil([&] { return done; });
    }
}
BENCHMARK(BM_PipelineBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// Presses and releases keys on the display as a keyboard would, through a connection of its own.
class SyntheticKeyboard {
public:
    SyntheticKeyboard()
        : m_connection(xcb_connect(nullptr, nullptr))
        , m_symbols(xcb_key_symbols_alloc(m_connection))
    {
    }
    ~SyntheticKeyboard()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }

    // Down in order, up in reverse order.
    void type(std::initializer_list<xcb_keysym_t> keysyms)
    {
        std::vector<xcb_keycode_t> keys;
        for (xcb_keysym_t keysym : keysyms) {
            xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
            keys.push_back(codes ? codes[0] : 0);
            std::free(codes);
        }
        for (xcb_keycode_t key : keys)
            xcb_test_fake_input(m_connection, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, *key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
    }

private:
    xcb_connection_t* m_connection;
    xcb_key_symbols_t* m_symbols;
};

void BM_HotKeyToWrittenFile(benchmark::State& state)
{
    SettingsStore settings(platform::Defaults::standard());
    settings.reset();
    CaptureHistoryStore history;
    CaptureCoordinator coordinator(settings, history);
    ShortcutStore shortcuts(platform::Defaults::standard());
    shortcuts.setPerform([&](AppCommand command) { coordinator.perform(command); });
    shortcuts.registerHotKeys();
    SyntheticKeyboard keyboard;
    for (auto _ : state) {
        // The file is in place when the history hears of it: that is the next thing it does.
        QEventLoop written;
        QObject::connect(&history, &CaptureHistoryStore::allMediaChanged, &written, &QEventLoop::quit);
        keyboard.type({XKB_KEY_Alt_L, XKB_KEY_Shift_L, XKB_KEY_3});
        written.exec();
        state.PauseTiming();
        test::waitUntil([&] { return !coordinator.isBusy(); });
        QFile::remove(history.allMedia().front().url.toLocalFile());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HotKeyToWrittenFile)->Unit(benchmark::kMillisecond)->UseRealTime();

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
