#pragma once

#include "AnnotateEditor/SensitiveTextDetector.h"
#include "CaptureKit/CaptureError.h"
#include "CaptureKit/TextRecognizer.h"
#include "Platform/Geometry.h"

#include <QImage>

#include <qcoro/qcorotask.h>

#include <expected>
#include <optional>
#include <vector>

namespace pelmot {

// All rectangles here are in image pixels, origin at the top-left, y down, and not rounded.
struct SensitiveRect {
    SensitiveKind kind = SensitiveKind::email;
    // The matched characters, or the whole line when their boxes are unknown.
    Rect rect;
    bool operator==(const SensitiveRect&) const = default;
};

struct RecognizedText {
    std::vector<Rect> lines;
    // Line by line, and within a line by position.
    std::vector<SensitiveRect> sensitive;
    bool operator==(const RecognizedText&) const = default;
};

// The editor's half of the text recognizer: where the lines and the sensitive text of the base
// image lie, and how the highlighter and redact tools snap to those lines. The capture paths' plain
// text reading is the other half, in CaptureKit.
namespace TextRecognizer {

// Recognises off the calling thread. An engine that cannot run (recognition data missing, engine
// error) is a failure, never an image without text, so that nobody is told nothing was found in
// an image that was never read.
QCoro::Task<std::expected<RecognizedText, CaptureError>> analyze(QImage image);
// The same on the calling thread.
std::expected<RecognizedText, CaptureError> recognize(const QImage& image);
// The lines' boxes and the sensitive text found in each line's text.
RecognizedText recognizedText(const std::vector<RecognizedLine>& lines);

// The parts of the lines under a highlighter drag, each grown by 1.5 points; nothing when no line
// is taken or the drag is far taller than the lines it takes. `scale` is image pixels per point.
std::optional<std::vector<Rect>> highlightRects(const Rect& drag, const std::vector<Rect>& lines, double scale);
// Whole lines touched by a redact drag, or by a click (a drag under 2 × 2 pixels), grown by 2
// points.
std::vector<Rect> redactions(const Rect& drag, const std::vector<Rect>& lines, double scale);

} // namespace TextRecognizer

} // namespace pelmot
