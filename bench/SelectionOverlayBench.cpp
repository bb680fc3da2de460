// The selection overlay: the time from the capture-area command (what its hot key runs) to the
// overlay drawn on every screen, the first command after start on its own, and the time of one
// frame while the user drags. The first command is set against a bare window of the screen's size
// drawn for the first time in the same process, which is what any first window costs. Runs on a private
// X server of the size in PELMOT_BENCH_SCREEN (default 1920x1080, e.g. 3840x2160), one monitor.
// The drag frames are timed twice: redrawing only what changed, and, as the baseline, redrawing
// the whole screen. With PELMOT_BENCH_SHOTS set to a folder, a picture of the root window is
// saved there for each drawn scene. With PELMOT_BENCH_COMPOSITOR=1 a compositing manager runs on
// that server and the overlay is translucent over the live screen instead of frozen.
#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureKit/Screenshotter.h"
#include "Platform/CaptureTiming.h"
#include "Platform/Defaults.h"
#include "Quillmark/Capture/CaptureCoordinator.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Selection/Backdrop.h"
#include "Quillmark/Selection/OverlayWindow.h"
#include "Quillmark/Selection/SelectionController.h"
#include "Quillmark/Selection/SelectionView.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "Quillmark/Shared/ShortcutStore.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>

#include <QCoroTask>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

using namespace pelmot;

namespace {

bool compositing() { return qEnvironmentVariableIntValue("PELMOT_BENCH_COMPOSITOR") != 0; }

QSize benchScreen()
{
    const QByteArray text = qgetenv("PELMOT_BENCH_SCREEN");
    const QList<QByteArray> parts = text.split('x');
    if (parts.size() == 2)
        return QSize(parts[0].toInt(), parts[1].toInt());
    return QSize(1920, 1080);
}

// Counts the first paint of every selection view, and ends `waiting` once `expected` views have
// painted and their window is flushed, which the same turn of the event loop does.
class PaintWatcher final : public QObject {
public:
    QSet<QObject*> painted;
    qsizetype expected = 0;
    QEventLoop* waiting = nullptr;
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<SelectionView*>(target) && !painted.contains(target)) {
            platform::CaptureTiming::step("first paint of an overlay starts");
            painted.insert(target);
            if (waiting && painted.size() == expected)
                QTimer::singleShot(0, waiting, &QEventLoop::quit);
        }
        return false;
    }
};

// Runs the event loop until `loop` is ended or `timeout` passes. Unlike polling, it wakes for the
// event that ends the wait, so no time between two looks is counted.
void runFor(QEventLoop& loop, std::chrono::milliseconds timeout)
{
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec();
}

// Returns once the X server has done everything asked of it so far: the overlay is drawn when
// the server has put its pixels on screen, not when they have left this process.
void serverDone()
{
    xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void saveShot(const QString& name)
{
    const QString folder = qEnvironmentVariable("PELMOT_BENCH_SHOTS");
    if (folder.isEmpty())
        return;
    test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Windows of another process under the overlay: the picture the overlay freezes and dims. Our own
// windows would be left out of that picture. Closed by main while the application still runs.
std::vector<std::unique_ptr<test::ExternalTestWindow>> desktop;

void wallpaper()
{
    if (!desktop.empty())
        return;
    const QSize size = benchScreen();
    desktop.push_back(test::ExternalTestWindow::open(QRect(QPoint(0, 0), size), QColor(40, 90, 160)));
    desktop.push_back(test::ExternalTestWindow::open(
        QRect(size.width() / 5, size.height() / 4, size.width() / 3, size.height() / 3), QColor(230, 200, 60)));
    desktop.push_back(test::ExternalTestWindow::open(
        QRect(size.width() / 2, size.height() / 2, size.width() / 3, size.height() / 3), QColor(60, 170, 90)));
    test::waitForRootPixel(QPoint(size.width() * 2 / 3, size.height() * 2 / 3), QColor(60, 170, 90));
}

// A frameless window over the whole screen, painted once with one colour: the least a first
// overlay can cost.
class BareWindow final : public QWidget {
public:
    BareWindow()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(QRect(QPoint(0, 0), benchScreen()));
    }
    QEventLoop* waiting = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), QColor(40, 90, 160));
        if (waiting)
            QTimer::singleShot(0, waiting, &QEventLoop::quit);
    }
};

void BM_BareWindowFirstDrawn(benchmark::State& state)
{
    wallpaper();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        BareWindow window;
        QEventLoop drawn;
        window.waiting = &drawn;
        window.show();
        runFor(drawn, std::chrono::seconds(5));
        serverDone();
        state.counters["first_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
}
BENCHMARK(BM_BareWindowFirstDrawn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_HotKeyToOverlayDrawn(benchmark::State& state)
{
    wallpaper();
    SettingsStore settings(platform::Defaults::standard());
    settings.reset();
    settings.modify([](CaptureSettings& s) { s.showMagnifier = true; });
    CaptureHistoryStore history;
    CaptureCoordinator coordinator(settings, history);
    // As the application does at start: its shortcuts are registered, which sets up the hot-key
    // service that the overlay's own keys use.
    ShortcutStore shortcuts(platform::Defaults::standard());
    shortcuts.registerHotKeys();
    // A user's first press comes a while after the start, by when the start's own work is done.
    // That work includes the overlay windows prepared a second after the start, which takes half
    // a second at 3840x2160 here: a press before it ends would meet the server still busy with it.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(3000));
    SelectionController* current = nullptr;
    // The application's own selections, only watched.
    coordinator.services().makeSelection = [&, make = coordinator.services().makeSelection](
                                               SelectionPurpose purpose, bool windowMode, OverlayOptions options) {
        auto controller = make(purpose, windowMode, std::move(options));
        current = controller.get();
        return controller;
    };
    PaintWatcher watcher;
    watcher.expected = QGuiApplication::screens().size();
    qApp->installEventFilter(&watcher);
    std::vector<double> times;
    for (auto _ : state) {
        watcher.painted.clear();
        current = nullptr;
        const auto start = std::chrono::steady_clock::now();
        platform::CaptureTiming::begin("capture-area command");
        QEventLoop drawn;
        watcher.waiting = &drawn;
        coordinator.perform(AppCommand::captureArea);
        runFor(drawn, std::chrono::seconds(5));
        watcher.waiting = nullptr;
        serverDone();
        state.PauseTiming();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (current)
            current->finish(std::nullopt);
        test::waitUntil([&] { return !coordinator.isBusy(); });
        state.ResumeTiming();
    }
    qApp->removeEventFilter(&watcher);
    // The first command after start builds what later ones reuse; it is what a user meets first.
    state.counters["first_ms"] = times.front();
    // A loaded machine stalls a few runs for long; the median tells the usual case.
    std::ranges::sort(times);
    state.counters["median_ms"] = times[times.size() / 2];
}
BENCHMARK(BM_HotKeyToOverlayDrawn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

// One selection on the bench screen with its frozen picture and the magnifier, left open.
struct Scene {
    Scene(SelectionPurpose purpose, std::optional<Rect> initialArea)
    {
        wallpaper();
        // The windows under the last scene's overlay repaint what it covered before the next
        // picture is taken; without a compositor the screen shows its remains until then.
        test::waitUntil([] { return false; }, std::chrono::milliseconds(300));
        OverlayOptions options;
        options.magnifier = true;
        options.crosshairLines = true;
        options.freeze = !compositing();
        options.initialArea = initialArea;
        options.backdrops = QCoro::waitFor(Backdrop::captureAll({}));
        SelectionEnvironment environment = SelectionEnvironment::current();
        environment.makeTap = nullptr;
        environment.hotKeys = nullptr;
        controller = std::make_unique<SelectionController>(purpose, false, std::move(options), environment);
        task = [](SelectionController& c) -> QCoro::Task<> { co_await c.run(); }(*controller);
        test::waitUntil([] { return false; }, std::chrono::milliseconds(300));
        view = &controller->overlays().front()->view();
    }
    ~Scene() { controller->finish(std::nullopt); }

    // Paints what the last change asked for, as the event loop would, and waits for the server.
    static void frame()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<SelectionController> controller;
    SelectionView* view = nullptr;
    QCoro::Task<> task;
};

double screenArea()
{
    const QSize size = benchScreen();
    return double(size.width()) * size.height();
}

double regionArea(const QRegion& region)
{
    double area = 0;
    for (const QRect& r : region)
        area += double(r.width()) * r.height();
    return area;
}

// One frame per step of the pointer: the controller follows it and the view repaints, either what
// changed or, with the argument 1, the whole screen.
void timeFrames(benchmark::State& state, Scene& scene, const std::function<Point(int step)>& pointer,
                const QString& shot)
{
    const bool whole = state.range(0) != 0;
    double painted = 0;
    int step = 0;
    for (auto _ : state) {
        scene.controller->mouseDragged(pointer(step++));
        if (whole)
            scene.view->update();
        painted += whole ? screenArea() : regionArea(scene.view->lastRedraw());
        Scene::frame();
    }
    state.counters["redrawn_share"] = painted / screenArea() / double(state.iterations());
    const QSize size = benchScreen();
    saveShot(QStringLiteral("%1-%2x%3").arg(shot).arg(size.width()).arg(size.height()));
}

// Drawing a new rectangle: label, magnifier and the rectangle follow the pointer.
void BM_DrawFrame(benchmark::State& state)
{
    Scene scene(SelectionPurpose::allInOne, std::nullopt);
    const QSize size = benchScreen();
    scene.controller->mouseDown({200, double(size.height()) - 200}, 1);
    const int span = size.width() - 800;
    timeFrames(state, scene, [&](int step) {
        const double x = 400 + (step * 7) % span;
        return Point{x, x * size.height() / size.width()};
    }, QStringLiteral("drawing"));
}
BENCHMARK(BM_DrawFrame)->Arg(0)->Arg(1)->ArgName("whole")->Unit(benchmark::kMillisecond)->UseRealTime();

// Moving an adjusted rectangle by its inside: the dimming, border and handles follow it.
void BM_MoveFrame(benchmark::State& state)
{
    Scene scene(SelectionPurpose::allInOne, Rect(400, 400, 800, 500));
    scene.controller->mouseDown({800, 650}, 1);
    const int span = benchScreen().width() - 1400;
    timeFrames(state, scene, [&](int step) {
        const double dx = (step * 5) % span;
        return Point{800 + dx, 650 + dx / 4};
    }, QStringLiteral("adjusting"));
}
BENCHMARK(BM_MoveFrame)->Arg(0)->Arg(1)->ArgName("whole")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    test::isolateEnvironment();
    const QSize size = benchScreen();
    if (!test::startPrivateXServer(size, {{QRect(QPoint(0, 0), size)}}))
        return 1;
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QProcess compositor;
    if (compositing()) {
        compositor.start(QStringLiteral("xcompmgr"), {});
        test::waitUntil([] { return false; }, std::chrono::milliseconds(500));
    }
    QApplication::setApplicationName(QStringLiteral("Pelmot"));
    // As the application does at start, so that the first command finds the grab ready.
    Screenshotter::prepare();
    QThreadPool::globalInstance()->waitForDone();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Last opened first: each window process holds the pipes of those opened before it.
    while (!desktop.empty())
        desktop.pop_back();
    compositor.kill();
    compositor.waitForFinished();
    return 0;
}
