#pragma once

#include "Platform/Geometry.h"

#include <cstdint>
#include <optional>
#include <span>

// Rectangle arithmetic every capture path shares. The window system works y-up from the primary
// screen's bottom-left corner, the capture side y-down from its top-left; both are in points.
// Everything here is pure and may run on any thread.
namespace pelmot::ScreenGeometry {

struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The same rectangle in the y-down space. `primaryHeight` is the height of the primary screen's
// frame (0 when there is no screen). The flip is its own inverse.
Rect quartzRect(const Rect& appKitRect, double primaryHeight);
// The same rectangle back in the y-up space.
Rect appKitRect(const Rect& quartzRect, double primaryHeight);

// The index of the frame that shares the largest area with `rect`; ties go to the earlier frame,
// and a frame that only touches `rect` along an edge does not count. `frames` and `rect` must be
// in the same space.
std::optional<std::size_t> bestMatch(const Rect& rect, std::span<const Rect> frames);

// `rect` clipped to `bounds` with each edge moved to the nearest pixel boundary of `scale`;
// nothing when the result has no area or the scale is not positive.
std::optional<Rect> snapped(const Rect& rect, double scale, const Rect& bounds);

// `rect` grown to whole device pixels of the screen whose frame is `screen`, at `scale` pixels
// per point; both in the same space, y up or y down. At one or two pixels per point this is
// `integral()` or a half point finer; at one and a half a whole point would cut pixels in two.
// Edges within a hair of a pixel edge stay on it. A scale that is not positive counts as 1.
Rect pixelAligned(const Rect& rect, const Rect& screen, double scale);

// The pixel size of `size` at `scale`, both sides even and at least 2, as video encoders need.
PixelSize evenPixelSize(Size size, double scale);

// The rectangle spanned by two corner points.
Rect rect(Point from, Point to);

} // namespace pelmot::ScreenGeometry
