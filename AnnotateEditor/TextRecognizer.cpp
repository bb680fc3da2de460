#include "AnnotateEditor/TextRecognizer.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace pelmot::TextRecognizer {

namespace {

// The recogniser's box of a single character is loose: a letter's box may stop short of its last
// strokes, which then lie in the box of the full stop or bracket beside it. A match that shares a
// word with such characters therefore takes the whole word, so that nothing of it stays legible.
// Words are the runs of boxed characters; the spaces between them have no box.
TextRange widenedToWords(const RecognizedLine& line, TextRange range)
{
    const auto boxed = [&line](qsizetype i) {
        return i >= 0 && i < qsizetype(line.characterBoxes.size()) && !line.characterBoxes[std::size_t(i)].isNull();
    };
    if (range.start >= range.end)
        return range;
    while (boxed(range.start) && boxed(range.start - 1))
        --range.start;
    while (boxed(range.end - 1) && boxed(range.end))
        ++range.end;
    return range;
}

// The union of the matched words' boxes; a match whose characters have none at all takes its
// whole line's box.
Rect boxOf(const RecognizedLine& line, TextRange range)
{
    range = widenedToWords(line, range);
    Rect box = Rect::null();
    const qsizetype end = std::min<qsizetype>(range.end, qsizetype(line.characterBoxes.size()));
    for (qsizetype i = range.start; i < end; ++i)
        box = box.united(line.characterBoxes[std::size_t(i)]);
    return box.isNull() ? line.box : box;
}

} // namespace

RecognizedText recognizedText(const std::vector<RecognizedLine>& lines)
{
    RecognizedText text;
    for (const RecognizedLine& line : lines) {
        text.lines.push_back(line.box);
        for (const SensitiveMatch& match : SensitiveTextDetector::matches(line.text))
            text.sensitive.push_back({match.kind, boxOf(line, match.range)});
    }
    return text;
}

std::expected<RecognizedText, CaptureError> recognize(const QImage& image)
{
    // The editor reads in the recognizer's default language, as the capture paths do without a
    // choice; addresses, numbers and keys are written in Latin letters anyway.
    const auto lines = recognizeLineBoxesBlocking(image, QStringList());
    if (!lines)
        return std::unexpected(lines.error());
    return recognizedText(*lines);
}

QCoro::Task<std::expected<RecognizedText, CaptureError>> analyze(QImage image)
{
    // Named, not a temporary inside co_await: g++ 12 destroys such temporaries twice.
    QFuture<std::expected<RecognizedText, CaptureError>> work =
        QtConcurrent::run([image = std::move(image)] { return recognize(image); });
    co_return co_await work;
}

std::optional<std::vector<Rect>> highlightRects(const Rect& drag, const std::vector<Rect>& lines, double scale)
{
    std::vector<Rect> taken;
    for (const Rect& line : lines) {
        const Rect common = line.intersection(drag);
        if (!common.isNull() && common.height() >= 0.3 * line.height()
            && common.width() >= std::min(4 * scale, line.width()))
            taken.push_back(line);
    }
    if (taken.empty())
        return std::nullopt;

    Rect united = Rect::null();
    double tallest = 0;
    for (const Rect& line : taken) {
        united = united.united(line);
        tallest = std::max(tallest, line.height());
    }
    // A drag far taller than the text it crosses is meant as a plain rectangle, not as lines.
    if (drag.height() > united.height() + 2 * tallest)
        return std::nullopt;

    std::vector<Rect> rects;
    for (const Rect& line : taken) {
        const double left = std::max(line.minX(), drag.minX());
        const double right = std::min(line.maxX(), drag.maxX());
        rects.push_back(Rect(left, line.minY(), right - left, line.height()).insetBy(-1.5 * scale, -1.5 * scale));
    }
    std::stable_sort(rects.begin(), rects.end(), [](const Rect& a, const Rect& b) { return a.minY() < b.minY(); });
    return rects;
}

std::vector<Rect> redactions(const Rect& drag, const std::vector<Rect>& lines, double scale)
{
    const bool click = drag.width() < 2 && drag.height() < 2;
    const Rect area = click ? drag.insetBy(-2, -2) : drag;
    std::vector<Rect> rects;
    for (const Rect& line : lines)
        if (line.intersects(area))
            rects.push_back(line.insetBy(-2 * scale, -2 * scale));
    return rects;
}

} // namespace pelmot::TextRecognizer
