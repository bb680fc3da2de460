#include "AnnotateEditor/ArrowPath.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace pelmot {

namespace ArrowPath {

namespace {

double distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Paths are built with the tail at the origin and the tip on the positive x axis, then turned
// into place.
QPainterPath placed(const QPainterPath& local, Point tail, Point tip)
{
    QTransform transform;
    transform.translate(tail.x, tail.y);
    transform.rotateRadians(std::atan2(tip.y - tail.y, tip.x - tail.x));
    return transform.map(local);
}

} // namespace

double headLength(double length, double width) { return std::min(std::max(4.2 * width, 14.0), 0.6 * length); }

Point shaftEnd(Point tip, Point from, double width)
{
    const double L = distance(from, tip);
    if (L == 0)
        return tip;
    const double k = std::max((L - 0.8 * headLength(L, width)) / L, 0.0);
    return Point{from.x + (tip.x - from.x) * k, from.y + (tip.y - from.y) * k};
}

QPainterPath head(Point at, Point from, double width)
{
    const double L = distance(from, at);
    const double H = headLength(L, width);
    QPainterPath path;
    path.moveTo(L, 0);
    path.lineTo(L - H, -0.55 * H);
    path.lineTo(L - 0.85 * H, 0);
    path.lineTo(L - H, 0.55 * H);
    path.closeSubpath();
    return placed(path, from, at);
}

QPainterPath chevron(Point at, Point from, double width)
{
    const double L = distance(from, at);
    const double H = 0.9 * headLength(L, width);
    QPainterPath path;
    path.moveTo(L - H, -0.6 * H);
    path.lineTo(L, 0);
    path.lineTo(L - H, 0.6 * H);
    return placed(path, from, at);
}

QPainterPath tapered(Point from, Point to, double width)
{
    const double L = distance(from, to);
    if (L <= 0.5)
        return {};
    const double H = headLength(L, width);
    const double t = std::max(0.75, 0.3 * width);
    QPainterPath path;
    path.moveTo(0, -t);
    path.lineTo(L - 0.75 * H, -width);
    path.lineTo(L - H, -0.6 * H);
    path.lineTo(L, 0);
    path.lineTo(L - H, 0.6 * H);
    path.lineTo(L - 0.75 * H, width);
    path.lineTo(0, t);
    // Qt's angles run counter-clockwise on a y-down canvas, so sweeping +180° from the bottom
    // (y = t) passes through (−t, 0) to the top.
    path.arcTo(QRectF(-t, -t, 2 * t, 2 * t), 270, -180);
    path.closeSubpath();
    return placed(path, from, to);
}

} // namespace ArrowPath

} // namespace pelmot
