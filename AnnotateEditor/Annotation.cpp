/*
 * Maps mark kinds to and from their text names, builds marks, and computes the boxes they cover in
 * image pixels. Where a mark lies depends on its kind: two corners, a start point alone, or a
 * stroke of points. `bounds` picks the source and applies `scale` to sizes chosen in points.
 */
#include "AnnotateEditor/Annotation.h"

#include "AnnotateEditor/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace pelmot {

namespace {
// Indexed by the numeric value of Kind, so the order must follow the enum. The assert below checks
// the count alone and would miss two swapped names.
constexpr const char* kindNames[] = {
    "rectangle", "filledRectangle", "ellipse", "line",   "arrow",  "text",        "pixelate",
    "spotlight", "counter",         "pencil",  "redact", "image",  "highlighter",
};
static_assert(std::size(kindNames) == Annotation::allKinds.size());
} // namespace

QString Annotation::rawValue(Kind kind) { return QString::fromLatin1(kindNames[static_cast<int>(kind)]); }

std::optional<Annotation::Kind> Annotation::kindFromRawValue(const QString& raw)
{
    for (Kind kind : allKinds) {
        if (raw == QLatin1String(kindNames[static_cast<int>(kind)]))
            return kind;
    }
    return std::nullopt;
}

Annotation Annotation::make(Kind kind, const Rect& rect, const AnnotationStyle& style)
{
    Annotation mark;
    mark.id = QUuid::createUuid();
    mark.kind = kind;
    mark.start = rect.origin;
    mark.end = Point{rect.maxX(), rect.maxY()};
    mark.style = style;
    return mark;
}

Rect Annotation::rect() const
{
    return Rect(std::min(start.x, end.x), std::min(start.y, end.y), std::abs(start.x - end.x),
                std::abs(start.y - end.y));
}

bool Annotation::isFreehand() const
{
    return kind == Kind::pencil || (kind == Kind::highlighter && !points.empty());
}

Rect Annotation::bounds(double scale) const
{
    switch (kind) {
    case Kind::text: {
        const Size size = TextLayout::size(text, style, scale);
        return Rect(start, size);
    }
    case Kind::counter: {
        // The badge is centred on `start`: line width 4 at scale 2 gives a radius of 2 * (4 + 10)
        // = 28.
        const double r = counterRadius(scale);
        const Rect badge(start.x - r, start.y - r, 2 * r, 2 * r);
        return pointer ? badge.united(Rect(*pointer, Size{})) : badge;
    }
    case Kind::pencil:
        return boundingRect(points);
    case Kind::highlighter:
        if (isFreehand()) {
            // Half the stroke's width is added on each side: line width 4 at scale 2 is 36 wide,
            // so 18.
            const double half = highlighterWidth(scale) / 2;
            return boundingRect(points).insetBy(-half, -half);
        }
        return rect();
    default:
        return rect();
    }
}

Rect boundingRect(const std::vector<Point>& points)
{
    // Must come first, since `front()` on an empty vector is undefined.
    if (points.empty())
        return Rect::zero();
    double minX = points.front().x, maxX = minX, minY = points.front().y, maxY = minY;
    for (const Point& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

} // namespace pelmot
