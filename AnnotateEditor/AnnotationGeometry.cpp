/*
 * Finds whether a point hits a mark, and moves and reshapes marks. The Geometry functions work on
 * plain points and rectangles, and the Annotation methods build on them. handles() and resized()
 * both measure bounds(scale), so a handle taken from one and dragged through the other needs the
 * same scale. For a box handle, resize() moves the edges first, keepAspect() may then correct the
 * proportions, and the result goes back into start and end or into the freehand points. move()
 * edits the mark in place, while resized() leaves it alone and returns a copy.
 */
#include "AnnotateEditor/AnnotationGeometry.h"

#include "AnnotateEditor/Annotation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelmot {

namespace Geometry {

Rect resize(const Rect& rect, ResizeHandle handle, Point p)
{
    double x0 = rect.minX(), x1 = rect.maxX(), y0 = rect.minY(), y1 = rect.maxY();
    switch (handle) {
    case ResizeHandle::topLeft: x0 = p.x; y0 = p.y; break;
    case ResizeHandle::top: y0 = p.y; break;
    case ResizeHandle::topRight: x1 = p.x; y0 = p.y; break;
    case ResizeHandle::right: x1 = p.x; break;
    case ResizeHandle::bottomRight: x1 = p.x; y1 = p.y; break;
    case ResizeHandle::bottom: y1 = p.y; break;
    case ResizeHandle::bottomLeft: x0 = p.x; y1 = p.y; break;
    case ResizeHandle::left: x0 = p.x; break;
    case ResizeHandle::start:
    case ResizeHandle::end: break;
    }
    // Sorting the edges handles turning over: for x from 10 to 30 with the left edge dragged to
    // 50, x0 = 50 and x1 = 30 give an origin of 30 and a width of 20.
    return Rect(std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0));
}

Rect keepAspect(const Rect& r, const Rect& of, ResizeHandle handle)
{
    // Both sides of `of` must be above zero; resized() checks this before calling.
    const double ratio = of.width() / of.height();
    const double w = r.width(), h = r.height();
    double W = w, H = h;
    switch (handle) {
    case ResizeHandle::top:
    case ResizeHandle::bottom:
        H = h;
        W = ratio * h;
        break;
    case ResizeHandle::left:
    case ResizeHandle::right:
        W = w;
        H = w / ratio;
        break;
    default:
        // The relatively longer side wins, so the result covers the dragged rectangle.
        if (w / h > ratio) {
            W = w;
            H = w / ratio;
        } else {
            H = h;
            W = ratio * h;
        }
        break;
    }
    Point origin;
    switch (handle) {
    case ResizeHandle::topLeft: origin = {r.maxX() - W, r.maxY() - H}; break;
    case ResizeHandle::top:
    // The height is unchanged for these two, so minY serves both; the new width spreads evenly
    // about the middle.
    case ResizeHandle::bottom: origin = {r.midX() - W / 2, r.minY()}; break;
    case ResizeHandle::topRight: origin = {r.minX(), r.maxY() - H}; break;
    case ResizeHandle::right:
    case ResizeHandle::left: origin = {r.minX(), r.midY() - H / 2}; break;
    case ResizeHandle::bottomLeft: origin = {r.maxX() - W, r.minY()}; break;
    case ResizeHandle::bottomRight:
    case ResizeHandle::start:
    case ResizeHandle::end: origin = {r.minX(), r.minY()}; break;
    }
    return Rect(origin, Size{W, H});
}

double distanceToSegment(Point p, Point a, Point b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    Point q = a;
    if (length2 > 0) {
        // Clamping keeps the nearest point on the segment: for (0,0)–(10,0) and p = (13,4), u
        // falls from 1.3 to 1 and the distance is 5, not the 4 to the endless line.
        const double u = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0);
        q = Point{a.x + u * dx, a.y + u * dy};
    }
    return std::hypot(p.x - q.x, p.y - q.y);
}

Point snapped(Point p, Point c)
{
    constexpr double step = std::numbers::pi / 4;
    const double d = std::hypot(p.x - c.x, p.y - c.y);
    // The number of whole 45° steps: an offset of (10,3) is about 17°, which rounds to step 0 and
    // lands at about (10.44, 0).
    const double k = std::round(std::atan2(p.y - c.y, p.x - c.x) / step);
    return Point{c.x + d * std::cos(k * step), c.y + d * std::sin(k * step)};
}

Point handlePosition(const Rect& b, ResizeHandle handle)
{
    switch (handle) {
    case ResizeHandle::topLeft: return {b.minX(), b.minY()};
    case ResizeHandle::top: return {b.midX(), b.minY()};
    case ResizeHandle::topRight: return {b.maxX(), b.minY()};
    case ResizeHandle::right: return {b.maxX(), b.midY()};
    case ResizeHandle::bottomRight: return {b.maxX(), b.maxY()};
    case ResizeHandle::bottom: return {b.midX(), b.maxY()};
    case ResizeHandle::bottomLeft: return {b.minX(), b.maxY()};
    case ResizeHandle::left: return {b.minX(), b.midY()};
    case ResizeHandle::start:
    case ResizeHandle::end: return b.origin;
    }
    return b.origin;
}

} // namespace Geometry

namespace {

bool polylineHit(const std::vector<Point>& points, Point p, double tolerance)
{
    if (points.empty())
        return false;
    // A lone point forms no segment, so the loop below would never hit it.
    if (points.size() == 1)
        return std::hypot(p.x - points[0].x, p.y - points[0].y) <= tolerance;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (Geometry::distanceToSegment(p, points[i - 1], points[i]) <= tolerance)
            return true;
    }
    return false;
}

bool ellipseHit(const Rect& r, Point p, double t)
{
    const double w = r.width(), h = r.height();
    // A flat ellipse would divide by zero below, so its padded box is tested instead.
    if (!(w > 0 && h > 0))
        return r.insetBy(-t, -t).contains(p);
    const double u = (p.x - r.midX()) / (w / 2);
    const double v = (p.y - r.midY()) / (h / 2);
    const double n = std::sqrt(u * u + v * v);
    // n is 1 on the outline. The tolerance is relative to the smaller radius, so it widens along
    // the longer axis: at 200 × 100 with t = 6 it is 0.12, which is 6 pixels vertically and 12
    // horizontally.
    return std::abs(n - 1) <= t / std::max(std::min(w, h) / 2, 1.0);
}

} // namespace

bool Annotation::hitTest(Point p, double s) const
{
    const double sw = s * style.lineWidth;
    // The stroke's half width takes over above a line width of 4: width 10 at scale 2 gives
    // max(12, 18) = 18.
    const double t = std::max(6 * s, 4 * s + sw / 2);
    switch (kind) {
    case Kind::rectangle: {
        const Rect r = rect();
        // Only a band around the outline counts, not the hollow inside.
        return r.insetBy(-t, -t).contains(p) && !r.insetBy(t, t).contains(p);
    }
    case Kind::ellipse:
        return ellipseHit(rect(), p, t);
    case Kind::line:
        return Geometry::distanceToSegment(p, start, end) <= t;
    case Kind::arrow:
        return Geometry::distanceToSegment(p, start, end) <= t + sw;
    case Kind::counter:
        if (std::hypot(p.x - start.x, p.y - start.y) <= counterRadius(s) + 2 * s)
            return true;
        return pointer && Geometry::distanceToSegment(p, start, *pointer) <= t + sw;
    case Kind::pencil:
        return polylineHit(points, p, t);
    case Kind::highlighter:
        // A wide stroke must be hit across its full width, not just near its centre line.
        if (isFreehand())
            return polylineHit(points, p, std::max(t, highlighterWidth(s) / 2));
        break;
    default:
        break;
    }
    // Kinds that reach this point are hit anywhere in their slightly enlarged bounds.
    return bounds(s).insetBy(-2 * s, -2 * s).contains(p);
}

void Annotation::move(Vector by)
{
    const auto shift = [by](Point& p) {
        p.x += by.dx;
        p.y += by.dy;
    };
    // Every stored position shifts whatever the kind, so a counter's tip and a stroke's points
    // keep their place relative to the start.
    shift(start);
    shift(end);
    for (Point& p : points)
        shift(p);
    if (pointer)
        shift(*pointer);
}

std::vector<std::pair<ResizeHandle, Point>> Annotation::handles(double scale) const
{
    if (isLinear())
        return {{ResizeHandle::start, start}, {ResizeHandle::end, end}};
    if (kind == Kind::text)
        return {};
    if (kind == Kind::counter) {
        if (pointer)
            return {{ResizeHandle::end, *pointer}};
        return {};
    }
    const Rect b = bounds(scale);
    std::vector<std::pair<ResizeHandle, Point>> result;
    result.reserve(std::size(boxHandles));
    for (ResizeHandle handle : boxHandles)
        result.emplace_back(handle, Geometry::handlePosition(b, handle));
    return result;
}

Annotation Annotation::resized(ResizeHandle handle, Point p, bool constrain, double scale) const
{
    Annotation copy = *this;
    if (handle == ResizeHandle::end) {
        const Point target = constrain ? Geometry::snapped(p, start) : p;
        // This also gives a pointer to a counter that had none.
        if (kind == Kind::counter)
            copy.pointer = target;
        else
            copy.end = target;
        return copy;
    }
    if (handle == ResizeHandle::start) {
        copy.start = constrain ? Geometry::snapped(p, end) : p;
        return copy;
    }
    const Rect b = bounds(scale);
    Rect r = Geometry::resize(b, handle, p);
    // Images keep their proportions even when not constrained.
    if ((constrain || kind == Kind::image) && b.width() > 0 && b.height() > 0)
        r = Geometry::keepAspect(r, b, handle);
    if (!isFreehand()) {
        // start becomes the minimum corner and end the maximum, whichever way the mark was first
        // drawn.
        copy.start = r.origin;
        copy.end = Point{r.maxX(), r.maxY()};
        return copy;
    }
    for (Point& point : copy.points) {
        // Each point keeps its fraction of the box: x = 20 in 10–30 is 0.5, which becomes 30 in
        // 10–50. A side without length uses 0, which avoids dividing by zero and puts the points
        // on the new minimum edge.
        const double fx = b.width() > 0 ? (point.x - b.minX()) / b.width() : 0;
        const double fy = b.height() > 0 ? (point.y - b.minY()) / b.height() : 0;
        point = Point{r.minX() + r.width() * fx, r.minY() + r.height() * fy};
    }
    return copy;
}

} // namespace pelmot
