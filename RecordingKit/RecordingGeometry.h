#pragma once

#include "CaptureKit/CaptureError.h"
#include "CaptureKit/ScreenGeometry.h"

#include <QRect>

#include <expected>
#include <span>
#include <vector>

namespace pelmot {

// A display as the recorder picks it: its frame in global points (y up), pixels per point.
struct RecorderDisplay {
    Rect frame;
    double scale = 1;
};

// The recorder picks its display and its pixels as a screenshot of the same area does, so that
// what the frame around the area encloses is exactly what the video holds.
namespace RecordingGeometry {
using ScreenGeometry::bestMatch;
using ScreenGeometry::snapped;

// What a recording of an area takes from the screen.
struct Source {
    // The display's pixels per point.
    double scale = 1;
    // The area in root pixels, y down: the pixels the video holds, one for one. Both sides are even,
    // as video encoders need, unless a side is a single pixel.
    QRect pixels;
};

// The source of a recording of `area` (global points, y up) on `displays` (the primary one
// first): the pixels a screenshot of the area would take, less the last column or row of a side
// that has an odd number of them. The text the user sees when the area is on no display or holds
// no pixel.
std::expected<Source, CaptureError> source(const Rect& area, std::span<const RecorderDisplay> displays);

// The displays present now, the primary one first. Main thread.
std::vector<RecorderDisplay> displays();

} // namespace RecordingGeometry

} // namespace pelmot
