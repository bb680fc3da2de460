#pragma once

#include "Platform/Geometry.h"

#include <QPainterPath>

namespace pelmot {

// The four arrow forms. Widths are canvas pixels. The head is never shorter than 14 pixels unless
// the arrow itself is short, and never longer than 60 % of the arrow.
namespace ArrowPath {
double headLength(double length, double width);
// A closed outline to fill: a thin rounded tail widening to the full width behind the head.
QPainterPath tapered(Point from, Point to, double width);
// Where a stroked shaft stops short of the tip so that its round cap hides under the head.
Point shaftEnd(Point tip, Point from, double width);
// A closed, notched head to fill, its tip at `at`.
QPainterPath head(Point at, Point from, double width);
// An open "V" to stroke, its point at `at`.
QPainterPath chevron(Point at, Point from, double width);
} // namespace ArrowPath

} // namespace pelmot
