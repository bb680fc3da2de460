#pragma once

#include "Platform/Geometry.h"

#include <QPainterPath>

#include <vector>

namespace pelmot {

// Paths through a freehand stroke's sampled points.
namespace PencilPath {
// Quadratic curves through the midpoints of the sampled segments.
QPainterPath smooth(const std::vector<Point>& points);
QPainterPath polyline(const std::vector<Point>& points);
} // namespace PencilPath

} // namespace pelmot
