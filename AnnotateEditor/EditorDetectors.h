#pragma once

#include "Platform/Geometry.h"

#include <QImage>

#include <qcoro/qcorotask.h>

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
// others. Each never fails: a detector that cannot run finds nothing.
struct EditorDetectors {
    std::function<QCoro::Task<TextFindings>(QImage image)> analyzeText;
    std::function<QCoro::Task<std::vector<Rect>>(QImage image)> faces;
    // The rectangles a highlighter drag `drag` snaps to, or none to keep it as drawn.
    std::function<std::optional<std::vector<Rect>>(const Rect& drag, const std::vector<Rect>& lines, double scale)>
        highlightRects;
    // The redaction rectangles for a marquee over the lines; empty when it covers none.
    std::function<std::vector<Rect>(const Rect& drag, const std::vector<Rect>& lines, double scale)> redactions;

    // Stand-in until the recognizers are built: nothing is found, so highlighters stay as drawn
    // and redaction covers the dragged rectangle.
    static EditorDetectors standard();
};

} // namespace pelmot
