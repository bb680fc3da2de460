/*
 * Converts rectangles between the y-up and y-down spaces, picks the frame a rectangle overlaps
 * most, and fits rectangles and sizes to device pixels. The functions share no state. Two kinds of
 * rounding stand side by side: one moves edges to the nearest pixel and may return nothing, the
 * other grows outward to whole pixels.
 */
#include "CaptureKit/ScreenGeometry.h"

#include <algorithm>
#include <cmath>

namespace pelmot::ScreenGeometry {

namespace {
// With a primary height of 900, y 100 and height 200 give 900 - 300 = 600, and the same step on
// 600 gives 100 again.
Rect flipped(const Rect& rect, double primaryHeight)
{
    const Rect r = rect.standardized();
    return Rect(r.minX(), primaryHeight - r.maxY(), r.width(), r.height());
}

std::int64_t evenAtLeastTwo(double pixels)
{
    // 5.7 becomes 5 and then 4; values below 3, negative ones included, give 2.
    const auto n = static_cast<std::int64_t>(std::floor(pixels));
    if (n < 3)
        return 2;
    return n - n % 2;
}
} // namespace

Rect quartzRect(const Rect& appKitRect, double primaryHeight) { return flipped(appKitRect, primaryHeight); }

Rect appKitRect(const Rect& quartzRect, double primaryHeight) { return flipped(quartzRect, primaryHeight); }

std::optional<std::size_t> bestMatch(const Rect& rect, std::span<const Rect> frames)
{
    std::optional<std::size_t> best;
    double bestArea = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Rect overlap = rect.intersection(frames[i]);
        if (overlap.isNull() || overlap.width() <= 0 || overlap.height() <= 0)
            continue;
        const double area = overlap.width() * overlap.height();
        if (!best || area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

std::optional<Rect> snapped(const Rect& rect, double scale, const Rect& bounds)
{
    const Rect clipped = rect.intersection(bounds);
    if (clipped.isNull() || clipped.width() <= 0 || clipped.height() <= 0 || !(scale > 0))
        return std::nullopt;
    // At scale 2 an edge at 10.3 becomes 20.6, then 21, then 10.5. At scale 1 edges at 10.1 and
    // 10.4 both land on 10, which leaves no area.
    const auto toGrid = [scale](double edge) { return roundHalfAwayFromZero(edge * scale) / scale; };
    const double x0 = toGrid(clipped.minX());
    const double y0 = toGrid(clipped.minY());
    const double x1 = toGrid(clipped.maxX());
    const double y1 = toGrid(clipped.maxY());
    if (!(x0 < x1) || !(y0 < y1))
        return std::nullopt;
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect pixelAligned(const Rect& rect, const Rect& screen, double scale)
{
    const double s = scale > 0 ? scale : 1;
    const Rect r = rect.standardized();
    // The screen's corner is a pixel corner: its root position is the same in points and pixels.
    const Point corner = screen.standardized().origin;
    // At scale 1.5 with the corner at 0, edges 1 and 2 become 1.5 and 3, grow to 1 and 3, and
    // return as about 0.67 and 2.
    const Rect pixels =
        Rect((r.minX() - corner.x) * s, (r.minY() - corner.y) * s, r.width() * s, r.height() * s).integral();
    return Rect(corner.x + pixels.minX() / s, corner.y + pixels.minY() / s, pixels.width() / s, pixels.height() / s);
}

PixelSize evenPixelSize(Size size, double scale)
{
    return {evenAtLeastTwo(size.width * scale), evenAtLeastTwo(size.height * scale)};
}

Rect rect(Point from, Point to)
{
    return Rect(std::min(from.x, to.x), std::min(from.y, to.y), std::abs(from.x - to.x), std::abs(from.y - to.y));
}

} // namespace pelmot::ScreenGeometry
