// The time from a "capture-fullscreen" command to the written file, on the X display the
// benchmark runs on (run it under scripts/lib/test-desktop for the 1920×1080 test screen, or on an
// Xvfb of its own with "-screen 0 3840x2160x24"). The baseline is the bare screen grab of the same
// area, measured in the same run, so the ratio shows what delivery adds: naming, encoding, writing
// and the after-capture actions. The whole road a user takes, from Alt+Shift+3 pressed on the
// display to the file in place, is measured against the pipeline alone: grab, encode and write.
#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureKit/ImageExport.h"
#include "CaptureKit/ScreenGeometry.h"
#include "CaptureKit/Screenshotter.h"
#include "Platform/AtomicFile.h"
#include "Platform/Defaults.h"
#include "Quillmark/Capture/CaptureCoordinator.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Shared/CaptureScreens.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "Quillmark/Shared/ShortcutStore.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>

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
// Keys are named by their place on the keyboard ("LALT", "AE03"), as the keymap names them.
class SyntheticKeyboard {
public:
    SyntheticKeyboard()
        : m_connection(xcb_connect(nullptr, nullptr))
        , m_context(xkb_context_new(XKB_CONTEXT_NO_FLAGS))
    {
        xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr);
        m_keymap = xkb_x11_keymap_new_from_device(m_context, m_connection,
                                                  xkb_x11_get_core_keyboard_device_id(m_connection),
                                                  XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    ~SyntheticKeyboard()
    {
        xkb_keymap_unref(m_keymap);
        xkb_context_unref(m_context);
        xcb_disconnect(m_connection);
    }

    // Down in order, up in reverse order.
    void type(std::initializer_list<const char*> keyNames)
    {
        std::vector<xcb_keycode_t> keys;
        for (const char* name : keyNames)
            keys.push_back(xcb_keycode_t(xkb_keymap_key_by_name(m_keymap, name)));
        for (xcb_keycode_t key : keys)
            xcb_test_fake_input(m_connection, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, *key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
    }

private:
    xcb_connection_t* m_connection;
    xkb_context* m_context;
    xkb_keymap* m_keymap = nullptr;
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
    // As the application does at launch.
    Screenshotter::prepare();
    SyntheticKeyboard keyboard;
    for (auto _ : state) {
        // The file is in place when the history hears of it: that is the next thing it does.
        QEventLoop written;
        QObject::connect(&history, &CaptureHistoryStore::allMediaChanged, &written, &QEventLoop::quit);
        keyboard.type({"LALT", "LFSH", "AE03"});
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
