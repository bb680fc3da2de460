// Automatic blur reads the whole screenshot before it can blur anything, so its two detectors were
// timed on a Retina-sized desktop (2880 × 1800): a browser window of text holding an address, a
// card number and a secret link, a video call with two faces, and a side bar. Both are set
// against the capture paths' plain text reading of the same image with the same engine, measured
// in the same run, which is what a user already waits for when copying text from a capture.
#include "AnnotateEditor/FaceDetector.h"
#include "AnnotateEditor/TextRecognizer.h"
#include "CaptureKit/TextRecognizer.h"
#include "support/DrawnFace.h"

#include <QApplication>
#include <QPainter>

#include "bench/GuiBenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

using namespace pelmot;

namespace {

QImage screenshot()
{
    constexpr int width = 2880;
    constexpr int height = 1800;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(58, 110, 165));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));

    painter.fillRect(0, 0, width, 48, QColor(236, 236, 236));
    font.setPixelSize(26);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    painter.drawText(40, 34, QStringLiteral("Files   Edit   View   History   Window   Help"));

    // A browser window of prose, with the sensitive lines among the ordinary ones.
    const QRect browser(120, 120, 1560, 1560);
    painter.fillRect(browser, QColor(250, 250, 250));
    painter.fillRect(browser.x(), browser.y(), browser.width(), 72, QColor(222, 222, 226));
    painter.drawText(browser.x() + 40, browser.y() + 48, QStringLiteral("Quarterly planning — notes"));
    const QStringList prose{
        QStringLiteral("The release moves to the second week of March after the review."),
        QStringLiteral("Questions about the budget go to maria.kovalenko@example.org please."),
        QStringLiteral("Testing used the card 4111 1111 1111 1111 with any future date."),
        QStringLiteral("Dashboard: https://status.example.com/view?session_id=a81f03c2"),
        QStringLiteral("Everyone agreed that the onboarding flow needs fewer steps."),
        QStringLiteral("Support can be reached at +380 44 123 45 67 during office hours."),
    };
    for (int line = 0; line < 36; ++line)
        painter.drawText(browser.x() + 40, browser.y() + 140 + line * 40, prose[line % prose.size()]);

    // A video call with two participants.
    const QRect call(1760, 120, 1000, 1160);
    painter.fillRect(call, QColor(32, 33, 36));
    for (int tile = 0; tile < 2; ++tile) {
        const QRect frame(call.x() + 40, call.y() + 40 + tile * 560, call.width() - 80, 520);
        painter.fillRect(frame, QColor(120, 130, 140));
        test::drawFace(painter, QRectF(frame.center().x() - 110, frame.y() + 150, 220, 286));
    }

    // A side bar of short labels.
    painter.setPen(QColor(240, 240, 240));
    for (int item = 0; item < 12; ++item)
        painter.drawText(1780, 1340 + item * 36, QStringLiteral("Channel %1 — 3 new").arg(item + 1));
    return image;
}

const QImage& image()
{
    static const QImage picture = screenshot();
    return picture;
}

void PlainTextReading(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TextRecognizer::recognizeBlocking(image(), true, QStringList()));
}

void LinesAndSensitiveText(benchmark::State& state)
{
    std::expected<RecognizedText, CaptureError> text;
    for (auto _ : state)
        text = TextRecognizer::recognize(image());
    state.counters["lines"] = text ? double(text->lines.size()) : -1;
    state.counters["sensitive"] = text ? double(text->sensitive.size()) : -1;
}

void Faces(benchmark::State& state)
{
    std::expected<std::vector<Rect>, CaptureError> faces;
    for (auto _ : state)
        faces = FaceDetector::detect(image());
    state.counters["faces"] = faces ? double(faces->size()) : -1;
}

void configure(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
}

// Medians set against the plain text reading when the run ends.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.aggregate_name == "median")
                m_medians[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double baseline = m_medians["PlainTextReading"];
        std::printf("\nmedian time on 2880 x 1800, relative to plain text reading\n");
        for (const auto& [name, time] : m_medians)
            std::printf("%-24s %9.1f ms  %5.2fx\n", name.c_str(), time, time / baseline);
    }

private:
    std::map<std::string, double> m_medians;
};

} // namespace

BENCHMARK(PlainTextReading)->Apply(configure);
BENCHMARK(LinesAndSensitiveText)->Apply(configure);
BENCHMARK(Faces)->Apply(configure);

int main(int argc, char** argv)
{
    RatioReporter reporter;
    return pelmot::bench::runGuiBenchmarks(argc, argv, reporter);
}
