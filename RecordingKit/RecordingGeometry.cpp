#include "RecordingKit/RecordingGeometry.h"

#include <cmath>

namespace pelmot::RecordingGeometry {

std::optional<std::size_t> bestMatch(const Rect& rect, const std::vector<Rect>& frames)
{
    std::optional<std::size_t> best;
    double bestArea = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Rect overlap = rect.intersection(frames[i]);
        if (overlap.isNull() || overlap.width() <= 0 || overlap.height() <= 0)
            continue;
        const double area = overlap.width() * overlap.height();
        if (area > bestArea) {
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
    const auto snap = [scale](double edge) { return roundHalfAwayFromZero(edge * scale) / scale; };
    const double left = snap(clipped.minX());
    const double top = snap(clipped.minY());
    const double right = snap(clipped.maxX());
    const double bottom = snap(clipped.maxY());
    if (!(left < right && top < bottom))
        return std::nullopt;
    return Rect(left, top, right - left, bottom - top);
}

} // namespace pelmot::RecordingGeometry
