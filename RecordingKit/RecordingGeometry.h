#pragma once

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

// The recorder picks its display and aligns its area by the same rules as every capture. What
// must fit the picture exactly, as the frame around the recorded area must, takes its pixels from
// here too.
namespace RecordingGeometry {
using ScreenGeometry::bestMatch;
using ScreenGeometry::snapped;

// What a recording of an area takes from the screen.
struct Source {
    // The area on its display, in points y down from the display's top-left corner; each edge
    // lies on a pixel edge of the display.
    Rect local;
    // The display's pixels per point.
    double scale = 1;
    // The same area in root pixels, y down: the pixels the picture holds.
    QRect pixels;
};

enum class Failure { offDisplays, empty };

// The source of a recording of `area` (global points, y up) on `displays` (the primary one
// first): the display that shares most of the area, with the area clipped to it and each edge
// moved to the display's nearest pixel edge.
std::expected<Source, Failure> source(const Rect& area, std::span<const RecorderDisplay> displays);

// The displays present now, the primary one first. Main thread.
std::vector<RecorderDisplay> displays();

} // namespace RecordingGeometry

} // namespace pelmot
