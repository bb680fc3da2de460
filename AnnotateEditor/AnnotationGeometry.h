#pragma once

#include "Platform/Geometry.h"

namespace pelmot {

// Where a mark can be grabbed to reshape it. The box handles sit on the mark's bounds in image
// pixels (y downwards, so `top` is the minimum y); `start` and `end` are a line's ends, and `end`
// is also a counter's pointer tip.
enum class ResizeHandle { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left, start, end };

inline constexpr ResizeHandle boxHandles[] = {
    ResizeHandle::topLeft,     ResizeHandle::top,    ResizeHandle::topRight,   ResizeHandle::right,
    ResizeHandle::bottomRight, ResizeHandle::bottom, ResizeHandle::bottomLeft, ResizeHandle::left,
};

struct Vector {
    double dx = 0;
    double dy = 0;
    bool operator==(const Vector&) const = default;
};

// Rectangle edits shared by marks and the crop rectangle.
namespace Geometry {
// The rectangle with the handle's edges moved to `point`; always standard, so dragging past the
// opposite edge turns it over.
Rect resize(const Rect& rect, ResizeHandle handle, Point point);
// `rect` given `of`'s proportions, anchored at the side or corner opposite the handle.
Rect keepAspect(const Rect& rect, const Rect& of, ResizeHandle handle);
// Distance from a point to the segment a–b (to `a` when the segment has no length).
double distanceToSegment(Point point, Point a, Point b);
// `point` turned around `centre` onto the nearest multiple of 45°, keeping its distance.
Point snapped(Point point, Point centre);
// The box position of a handle on `rect`; `start` and `end` give the rectangle's origin.
Point handlePosition(const Rect& rect, ResizeHandle handle);
} // namespace Geometry

} // namespace pelmot
