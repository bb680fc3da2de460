// Saving a screenshot must not keep the user waiting, so the PNG encoder and its settings were
// chosen here, on screen-like content (window chrome, text, flat areas and a photo-like region)
// at full HD and 4K. Every figure is set against Qt's own PNG writer measured in the same run;
// the encoder run in one band stands for any single-threaded zlib encoder at the same settings.
#include "CaptureKit/ImageExport.h"
#include "Platform/AtomicFile.h"
#include "Platform/PrivateFolders.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

#include "bench/GuiBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <map>

using namespace pelmot;
using Filter = ImageExport::PngOptions::Filter;

namespace {

// Draws the test picture in layers: photo area first, then window chrome, text and swatches over
// it. All positions scale with the given size except the top bar, the text and the swatch
// dimensions, so a larger picture holds more rows of text and not bigger ones.
QImage screenLikeImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(236, 236, 236));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // At 1920×1080 this is a 960×594 area starting at (864, 108), ending at row 701.
    const QRect photo(width * 45 / 100, height / 10, width / 2, height * 55 / 100);
    QLinearGradient gradient(photo.topLeft(), photo.bottomRight());
    gradient.setColorAt(0, QColor(30, 80, 160));
    gradient.setColorAt(0.5, QColor(200, 140, 60));
    gradient.setColorAt(1, QColor(20, 120, 40));
    painter.fillRect(photo, gradient);
    // The fixed seed gives the same grain in each run, so sizes and times can be compared between
    // runs.
    QRandomGenerator random(42);
    for (int y = photo.top(); y <= photo.bottom(); ++y) {
        // The cast relies on Format_RGB32, which stores one QRgb per pixel.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = photo.left(); x <= photo.right(); ++x) {
            // bounded(17) yields 0 to 16, so the grain runs from -8 to 8. It shifts the three
            // channels alike, and qBound keeps each within 0 to 255. Without it the smooth
            // gradient would compress far better than a photo does.
            const int grain = int(random.bounded(17)) - 8;
            const QRgb c = row[x];
            row[x] = qRgb(qBound(0, qRed(c) + grain, 255), qBound(0, qGreen(c) + grain, 255),
                          qBound(0, qBlue(c) + grain, 255));
        }
    }

    painter.fillRect(0, 0, width, 40, QColor(50, 50, 56));
    painter.fillRect(0, 40, width / 5, height - 40, QColor(245, 245, 248));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int y = 60; y < height - 20; y += 18) {
        // The row position is written into the text, so no two lines are exact copies that the
        // compressor could reuse whole.
        painter.drawText(10, y, QStringLiteral("Item %1 — Documents and folders").arg(y));
        // Body text stays clear of the photo. At 1080 rows it is drawn for y below 108 or above
        // 734, and the gap below row 701 leaves room for the letters, which rise above the
        // baseline y.
        if (y < height / 10 || y > height * 68 / 100)
            painter.drawText(width * 22 / 100, y,
                             QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do "
                                            "eiusmod tempor %1 incididunt ut labore et dolore magna aliqua.")
                                 .arg(y));
    }
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        painter.setBrush(QColor::fromHsv(i * 30, 160, 220));
        painter.drawRoundedRect(QRectF(width * 0.22 + i * 60, height * 0.72, 48, 48), 8, 8);
    }
    return image;
}

// Keeps one 16:9 picture per width, such as 1920×1080 for 1920. Benchmarks fetch it before their
// loop, so drawing is not timed. The returned reference stays valid when another width is added,
// because std::map does not move its elements.
const QImage& image(int width)
{
    static std::map<int, QImage> images;
    auto it = images.find(width);
    if (it == images.end())
        it = images.emplace(width, screenLikeImage(width, width * 9 / 16)).first;
    return it->second;
}

const QString& folder()
{
    // The folder object is static as well as its path, so it lives until the program ends.
    static auto made = platform::TemporaryFolder::create(QStringLiteral("image-export-bench"));
    static const QString path = made ? made->path() : QString();
    return path;
}

void setBytes(benchmark::State& state, qsizetype bytes)
{
    state.counters["bytes"] = benchmark::Counter(double(bytes));
}

// Encodes into memory, so no disk time is included. For PNG, quality loses nothing: a higher value
// means less compression, and -1 leaves Qt's default.
QByteArray qtPng(const QImage& picture, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(quality);
    writer.write(picture);
    return bytes;
}

// Baseline: Qt's PNG writer at its default setting, and the naive save to a file.
void QtPngEncode(benchmark::State& state)
{
    const QImage& picture = image(int(state.range(0)));
    QByteArray bytes;
    // Assigning inside the call keeps the last result, whose size is reported after the loop.
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes = qtPng(picture, int(state.range(1))));
    setBytes(state, bytes.size());
}

// Unlike qtPng(), this includes writing the file. The same path is overwritten each time and its
// size is read once the timing is over.
void QtImageSave(benchmark::State& state)
{
    const QImage& picture = image(int(state.range(0)));
    const QString path = folder() + QStringLiteral("/naive.png");
    for (auto _ : state)
        benchmark::DoNotOptimize(picture.save(path, "png"));
    setBytes(state, QFileInfo(path).size());
}

// Our encoder; range(1) zlib level, range(2) filter, range(3) rows per band.
void PngEncode(benchmark::State& state)
{
    const QImage& picture = image(int(state.range(0)));
    // Benchmark arguments are plain 64-bit integers, so the filter travels as its enum value and
    // is cast back here.
    const ImageExport::PngOptions options{int(state.range(1)), Filter(state.range(2)), int(state.range(3))};
    QByteArray bytes;
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes = ImageExport::encodePNG(picture, options));
    setBytes(state, bytes.size());
}

// The three stages of ImageExport::write, apart and together.
void ExportEncode(benchmark::State& state)
{
    const QImage& picture = image(int(state.range(0)));
    const auto format = ImageFormat(state.range(1));
    qsizetype size = 0;
    for (auto _ : state) {
        const auto bytes = ImageExport::data(picture, format, 0.9);
        size = bytes->size();
    }
    setBytes(state, size);
}

void ExportWriteBytes(benchmark::State& state)
{
    // Encoding happens once before the loop, which leaves only the atomic write to be timed.
    const auto bytes = ImageExport::data(image(int(state.range(0))), ImageFormat::png, 0.9);
    const QString path = folder() + QStringLiteral("/bytes.png");
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::writeFileAtomically(path, *bytes, 0644).has_value());
    setBytes(state, bytes->size());
}

void ExportWrite(benchmark::State& state)
{
    const QImage& picture = image(int(state.range(0)));
    const auto format = ImageFormat(state.range(1));
    const QString path = folder() + QStringLiteral("/export.") + ImageFormats::fileExtension(format);
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageExport::write(picture, path, format, 0.9).has_value());
    setBytes(state, QFileInfo(path).size());
}

void configure(benchmark::internal::Benchmark* benchmark)
{
    // Wall time is used because CPU time covers only the calling thread and would miss bands
    // encoded on others. The repetitions are also what produces the "median" aggregate that
    // RatioReporter collects.
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
}

// Medians per benchmark, set against Qt's default writer at the same size when the run ends.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Called as results arrive: prints them as usual and keeps the medians for Finalize(). A run
    // without a "bytes" counter is stored with 0.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.aggregate_name == "median") {
                const auto bytes = run.counters.find("bytes");
                m_medians.push_back({run.run_name.str(), run.GetAdjustedRealTime(),
                                     bytes == run.counters.end() ? 0.0 : double(bytes->second)});
            }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // Baselines are gathered in a pass of their own, so a ratio does not depend on the order
        // in which the benchmarks ran.
        std::map<std::string, double> baseline;
        for (const auto& [name, time, bytes] : m_medians)
            if (name.starts_with("QtPngEncode/"))
                baseline.emplace(name.substr(name.find('/') + 1, name.find('/', name.find('/') + 1) - name.find('/') - 1), time);
        std::printf("\nmedian time relative to Qt's default PNG writer at the same size\n");
        for (const auto& [name, time, bytes] : m_medians) {
            const auto first = name.find('/');
            const std::string size = name.substr(first + 1, name.find('/', first + 1) - first - 1);
            // Without a baseline for its size, as when a filter leaves out QtPngEncode, a
            // benchmark gets no line here. A ratio below 1 means faster than Qt.
            if (const auto it = baseline.find(size); it != baseline.end())
                std::printf("%-44s %9.2f ms  %5.2fx  %9.0f bytes\n", name.c_str(), time, time / it->second, bytes);
        }
    }

private:
    struct Median {
        std::string name;
        double time;
        double bytes;
    };
    std::vector<Median> m_medians;
};

} // namespace

// For each size -1 must stay ahead of 80, because Finalize() takes the first QtPngEncode median of
// a size as the baseline.
BENCHMARK(QtPngEncode)->Args({1920, -1})->Args({1920, 80})->Args({3840, -1})->Args({3840, 80})->Apply(configure);
BENCHMARK(QtImageSave)->Arg(1920)->Arg(3840)->Apply(configure);
// Three sweeps, each varying one setting around level 2, filter up and 64 rows: levels, then
// filters, then band heights. At 1080 rows, 64 per band makes 17 bands, while 1 << 20 exceeds both
// picture heights and so encodes in a single band.
BENCHMARK(PngEncode)
    ->ArgsProduct({{1920, 3840}, {1, 2, 3, 6}, {int(Filter::up)}, {64}})
    ->ArgsProduct({{1920, 3840}, {2}, {int(Filter::none), int(Filter::sub), int(Filter::paeth)}, {64}})
    ->ArgsProduct({{1920, 3840}, {2}, {int(Filter::up)}, {16, 256, 1 << 20}})
    ->Apply(configure);
BENCHMARK(ExportEncode)->ArgsProduct({{1920, 3840}, {int(ImageFormat::png), int(ImageFormat::jpg)}})->Apply(configure);
BENCHMARK(ExportWriteBytes)->Arg(1920)->Arg(3840)->Apply(configure);
BENCHMARK(ExportWrite)->ArgsProduct({{1920, 3840}, {int(ImageFormat::png), int(ImageFormat::jpg)}})->Apply(configure);

int main(int argc, char** argv)
{
    RatioReporter reporter;
    // Pictures are drawn on first use inside the benchmarks, so the QApplication that text drawing
    // needs already exists by then.
    return pelmot::bench::runGuiBenchmarks(argc, argv, reporter);
}
