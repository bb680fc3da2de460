/*
 * Fits, clamps and places rectangles without keeping state. place asks ScreenGeometry for a screen
 * and passes its frame to clamp.
 */
#include "CaptureKit/AreaGeometry.h"

#include "CaptureKit/ScreenGeometry.h"

#include <algorithm>

namespace pelmot::AreaGeometry {

Size fit(double ratio, Size size)
{
    // Written as negations so that NaN is turned away too.
    if (!(ratio > 0) || !(size.height > 0))
        return size;
    // With 16:9, 1000 × 500 is too wide and becomes 889 × 500.
    if (size.width / size.height > ratio)
        return {roundHalfAwayFromZero(ratio * size.height), size.height};
    return {size.width, roundHalfAwayFromZero(size.width / ratio)};
}

Rect clamp(const Rect& rect, const Rect& bounds)
{
    const double width = std::min(rect.width(), bounds.width());
    const double height = std::min(rect.height(), bounds.height());
    // The size is already cut, so the upper limit never falls below the lower one.
    const double x = std::min(std::max(rect.minX(), bounds.minX()), bounds.maxX() - width);
    const double y = std::min(std::max(rect.minY(), bounds.minY()), bounds.maxY() - height);
    return Rect(x, y, width, height);
}

std::optional<Rect> place(const Rect& rect, std::span<const Rect> screens)
{
    const auto index = ScreenGeometry::bestMatch(rect, screens);
    if (!index)
        return std::nullopt;
    if (rect.width() < 1 || rect.height() < 1)
        return std::nullopt;
    return clamp(rect, screens[*index]);
}

} // namespace pelmot::AreaGeometry
