#pragma once

#include "Platform/Geometry.h"

#include <optional>
#include <span>

// Pure rectangle helpers of the selection: shrink to a ratio, keep inside bounds, and put a
// remembered rectangle back on the screen it belongs to. Coordinates are points in any one space.
namespace pelmot::AreaGeometry {

// The largest size of `ratio` (width ÷ height) inside `size`, one side kept and the other rounded;
// `size` unchanged when the ratio or the height is not positive.
Size fit(double ratio, Size size);

// `rect` moved, and where it is larger cut, so that it lies inside `bounds`. No rounding.
Rect clamp(const Rect& rect, const Rect& bounds);

// `rect` clamped into the screen frame that holds most of it; nothing when it touches no screen
// or is thinner than a point.
std::optional<Rect> place(const Rect& rect, std::span<const Rect> screens);

} // namespace pelmot::AreaGeometry
