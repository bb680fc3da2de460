#pragma once

#include "Platform/Geometry.h"

#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

#include <expected>
#include <functional>
#include <optional>
#include <vector>

namespace pelmot {

// What the text recognizer found in a picture: its lines and the sensitive parts of them, in
// image pixels.
struct TextFindings {
    std::vector<Rect> lines;
    std::vector<Rect> sensitive;
};

// The on-device detectors the editor window uses, as functions so that a window can be given
// others. A detector that cannot run reports why, so that nobody is told that nothing was found
// in a picture that was never read.
struct EditorDetectors {
    std::function<QCoro::Task<std::expected<TextFindings, QString>>(QImage image)> analyzeText;
    std::function<QCoro::Task<std::expected<std::vector<Rect>, QString>>(QImage image)> faces;
    // The rectangles a highlighter drag `drag` snaps to, or none to keep it as drawn.
    std::function<std::optional<std::vector<Rect>>(const Rect& drag, const std::vector<Rect>& lines, double scale)>
        highlightRects;
    // The redaction rectangles for a marquee over the lines; empty when it covers none.
    std::function<std::vector<Rect>(const Rect& drag, const std::vector<Rect>& lines, double scale)> redactions;

    // The text recognizer and the face detector.
    static EditorDetectors standard();
};

} // namespace pelmot
