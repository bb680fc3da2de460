// Capture of a full 1920×1080 and 3840×2160 screen to a PNG file, split into grab, encode and
// write, against the naive Qt path (QScreen::grabWindow, then QImage::save) in the same run.
// Runs on a private 3840×2160 Xvfb showing a window of screen-like content.
#include "CaptureKit/ImageExport.h"
#include "Platform/AtomicFile.h"
#include "Platform/ScreenGrabber.h"
#include "support/X11TestWindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QRasterWindow>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>

using namespace pelmot;

namespace {

// Points at the directory object on main's stack, set before the benchmarks run, so it is valid
// only inside benchmark bodies.
QTemporaryDir* folder = nullptr;
// Connected in main once the application exists and reset there before it goes; left to static
// destruction, it would outlive the QGuiApplication.
std::unique_ptr<test::RootGrabber> grabber;

// Text in panels, flat areas, controls and a photo-like picture, as a desktop shows them.
class DesktopContent : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRect(QPoint(0, 0), size()), QColor(236, 238, 241));
        p.fillRect(QRect(0, 0, width(), 36), QColor(45, 48, 56));
        p.fillRect(QRect(0, 36, 280, height()), QColor(250, 250, 252));
        QFont font(QStringLiteral("DejaVu Sans"), 11);
        p.setFont(font);
        // The fixed seed makes every repaint and every run draw the same numbers and points, so
        // PNG sizes and encoding times stay comparable.
        QRandomGenerator random(7);
        for (int y = 60; y < height(); y += 22) {
            p.setPen(QColor(40, 40, 40));
            p.drawText(20, y, QStringLiteral("Folder item %1").arg(y / 22));
            // At a width of 3840 this gives six columns, at 320 to 2920. Text running further
            // right is covered by the picture, which is painted later.
            for (int column = 320; column < width() - 700; column += 520)
                p.drawText(column, y,
                           QStringLiteral("The quick brown fox jumps over the lazy dog %1 — %2")
                               .arg(random.bounded(100000))
                               .arg(column));
        }
        for (int i = 0; i < 12; ++i)
            p.fillRect(QRect(320 + i * 110, 44, 100, 28), QColor(70 + i * 10, 120, 200));
        // At full width the picture starts at x = 3180, so the 1920×1080 area holds none of it and
        // the two sizes differ in content as well as in pixel count.
        const QRect photo(width() - 660, 80, 620, 460);
        QLinearGradient gradient(photo.topLeft(), photo.bottomRight());
        gradient.setColorAt(0, QColor(30, 90, 160));
        gradient.setColorAt(0.5, QColor(230, 170, 80));
        gradient.setColorAt(1, QColor(40, 120, 60));
        p.fillRect(photo, gradient);
        // Scattered points break up the smooth gradient, which PNG would otherwise compress far
        // better than a photo.
        for (int i = 0; i < 40000; ++i) {
            const QPoint point(photo.x() + random.bounded(photo.width()), photo.y() + random.bounded(photo.height()));
            p.setPen(QColor::fromHsv(random.bounded(360), 90, 120 + random.bounded(100)));
            p.drawPoint(point);
        }
    }
};

QRect areaOf(const benchmark::State& state) { return QRect(0, 0, int(state.range(0)), int(state.range(1))); }

// A failed grab comes back as a null image.
QImage grabbed(const QRect& area)
{
    auto image = platform::ScreenGrabber::system().grabArea(area, false, {}, false);
    return image ? *image : QImage();
}

// The floor for the grabs: one plain copy of the same pixels at 4 bytes each, 8,294,400 bytes for
// 1920×1080. Both buffers are filled beforehand, so no first-touch page faults are timed.
void memoryCopy(benchmark::State& state)
{
    const QRect area = areaOf(state);
    const std::size_t bytes = std::size_t(area.width()) * std::size_t(area.height()) * 4;
    std::vector<char> from(bytes, 1);
    std::vector<char> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        // Without these two the compiler could drop a copy whose result nobody reads.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// Into a reused image: the server's copy into shared memory and ours out of it.
void grabReused(benchmark::State& state)
{
    const QRect area = areaOf(state);
    QImage image;
    for (auto _ : state)
        if (!grabber->grabInto(area, image))
            state.SkipWithError("grab failed");
}

// What a capture does: a new image for every picture.
void grab(benchmark::State& state)
{
    const QRect area = areaOf(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(grabbed(area));
}

void encode(benchmark::State& state)
{
    // Grabbed once outside the loop, so only the encoding is timed.
    const QImage image = grabbed(areaOf(state));
    qint64 size = 0;
    for (auto _ : state) {
        auto bytes = ImageExport::data(image, ImageFormat::png, 0.9);
        size = bytes ? bytes->size() : 0;
    }
    state.counters["bytes"] = double(size);
}

void write(benchmark::State& state)
{
    // The PNG is made before timing starts; each iteration then replaces the same file.
    const auto bytes = ImageExport::data(grabbed(areaOf(state)), ImageFormat::png, 0.9);
    const QString path = folder->filePath(QStringLiteral("write.png"));
    for (auto _ : state)
        if (!platform::writeFileAtomically(path, *bytes, 0644))
            state.SkipWithError("write failed");
}

void captureToFile(benchmark::State& state)
{
    const QRect area = areaOf(state);
    const QString path = folder->filePath(QStringLiteral("capture.png"));
    for (auto _ : state)
        if (!ImageExport::write(grabbed(area), path, ImageFormat::png, 0.9))
            state.SkipWithError("capture failed");
}

// Qt picks PNG from the file suffix and uses its default quality. The byte count lets the file
// size be set against the one `encode` reports.
void naiveCaptureToFile(benchmark::State& state)
{
    const QRect area = areaOf(state);
    const QString path = folder->filePath(QStringLiteral("naive.png"));
    QScreen* screen = QGuiApplication::primaryScreen();
    for (auto _ : state)
        if (!screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path))
            state.SkipWithError("save failed");
    state.counters["bytes"] = double(QFileInfo(path).size());
}

void sizes(benchmark::internal::Benchmark* b)
{
    // Real time, because the X server does part of a grab in its own process, which this process's
    // CPU time leaves out.
    b->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true)
        ->UseRealTime();
}

BENCHMARK(memoryCopy)->Apply(sizes);
BENCHMARK(grabReused)->Apply(sizes);
BENCHMARK(grab)->Apply(sizes);
BENCHMARK(encode)->Apply(sizes);
BENCHMARK(write)->Apply(sizes);
BENCHMARK(captureToFile)->Apply(sizes);
BENCHMARK(naiveCaptureToFile)->Apply(sizes);

// Initialised before main, so the server is started before Qt looks for a display.
const bool privateScreen = test::startPrivateXServer(QSize(3840, 2160), {});

} // namespace

int main(int argc, char** argv)
{
    if (!privateScreen)
        return 1;
    // Must come before the application object, which chooses its platform plugin on construction.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QTemporaryDir temporary;
    folder = &temporary;
    grabber = test::RootGrabber::connect();
    if (!grabber)
        return 1;

    DesktopContent content;
    // Unmanaged and frameless, the window covers the screen exactly, with no window manager needed
    // to place it.
    content.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    content.setGeometry(0, 0, 3840, 2160);
    content.show();
    // A grab before exposure could catch the bare root window.
    while (!content.isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Exposure only announces that painting may begin; these rounds, of about 20 ms at most each,
    // let the painting happen before the first grab.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    grabbed(QRect(0, 0, 3840, 2160)).save(temporary.filePath(QStringLiteral("content.png")));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    grabber.reset();
    return 0;
}
