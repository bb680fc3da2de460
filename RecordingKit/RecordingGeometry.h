#pragma once

#include "Platform/Geometry.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace pelmot {

// Picks the display for a recording and aligns the recorded area with its pixel grid. Both work
// in whatever coordinate space the caller uses for all their rectangles.
namespace RecordingGeometry {

// The index of the frame that overlaps `rect` with the largest positive area; the earlier frame
// on a tie; none when nothing overlaps.
std::optional<std::size_t> bestMatch(const Rect& rect, const std::vector<Rect>& frames);

// `rect` clipped to `bounds` with each edge moved to the nearest pixel boundary at `scale`; none
// when nothing of it is left.
std::optional<Rect> snapped(const Rect& rect, double scale, const Rect& bounds);

} // namespace RecordingGeometry
} // namespace pelmot
