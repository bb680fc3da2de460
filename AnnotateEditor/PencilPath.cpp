#include "AnnotateEditor/PencilPath.h"

namespace pelmot {

namespace PencilPath {

namespace {
// A segment too short to see, so that round caps draw a dot: Qt drops a line to the point it
// starts from.
void dot(QPainterPath& path, Point p) { path.lineTo(p.x + 1e-3, p.y); }

// Starts the path at the first point; a single point becomes a dot. Returns whether more follow.
bool start(QPainterPath& path, const std::vector<Point>& points)
{
    if (points.empty())
        return false;
    path.moveTo(points[0].x, points[0].y);
    if (points.size() == 1) {
        dot(path, points[0]);
        return false;
    }
    return true;
}
} // namespace

QPainterPath smooth(const std::vector<Point>& points)
{
    QPainterPath path;
    if (!start(path, points))
        return path;
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        const Point p = points[i], next = points[i + 1];
        path.quadTo(p.x, p.y, (p.x + next.x) / 2, (p.y + next.y) / 2);
    }
    path.lineTo(points.back().x, points.back().y);
    return path;
}

QPainterPath polyline(const std::vector<Point>& points)
{
    QPainterPath path;
    if (!start(path, points))
        return path;
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i].x, points[i].y);
    return path;
}

} // namespace PencilPath

} // namespace pelmot
