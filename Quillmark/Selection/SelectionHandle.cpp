/*
 * Stateless geometry for a selection rectangle with y pointing up. One function finds the handle
 * under a point, another applies a movement to that handle, and the third builds a rectangle from
 * a fresh drag. Rectangles built from edges or corners get them sorted first, so dragging past the
 * opposite side gives no negative size.
 */
#include "Quillmark/Selection/SelectionHandle.h"

#include <algorithm>
#include <cmath>

namespace pelmot::SelectionGeometry {

std::optional<SelectionHandle> handleAt(const std::optional<Rect>& selection, Point p)
{
    if (!selection)
        return std::nullopt;
    const Rect& r = *selection;
    const double t = handleTolerance;
    const bool nearLeft = std::abs(p.x - r.minX()) <= t;
    const bool nearRight = std::abs(p.x - r.maxX()) <= t;
    const bool nearBottom = std::abs(p.y - r.minY()) <= t;
    const bool nearTop = std::abs(p.y - r.maxY()) <= t;
    const bool withinX = r.minX() - t < p.x && p.x < r.maxX() + t;
    const bool withinY = r.minY() - t < p.y && p.y < r.maxY() + t;
    // The first rule that holds wins, so order matters: near a corner the edge rules hold too, and
    // would hide it if listed first. In a rectangle narrower than the tolerance, left wins over
    // right.
    const struct {
        bool holds;
        SelectionHandle handle;
    } rules[] = {
        {nearTop && nearLeft, SelectionHandle::nw},    {nearTop && nearRight, SelectionHandle::ne},
        {nearBottom && nearLeft, SelectionHandle::sw}, {nearBottom && nearRight, SelectionHandle::se},
        {nearTop && withinX, SelectionHandle::n},      {nearBottom && withinX, SelectionHandle::s},
        {nearLeft && withinY, SelectionHandle::w},     {nearRight && withinY, SelectionHandle::e},
        {r.contains(p), SelectionHandle::move},
    };
    for (const auto& rule : rules) {
        if (rule.holds)
            return rule.handle;
    }
    return std::nullopt;
}

// The delta counts from `rect` as passed, so a running total needs the rectangle from the start of
// the drag.
Rect adjust(const Rect& rect, SelectionHandle handle, Point delta)
{
    if (handle == SelectionHandle::move)
        return rect.offsetBy(delta.x, delta.y);
    double x1 = rect.minX(), x2 = rect.maxX(), y1 = rect.minY(), y2 = rect.maxY();
    const auto moves = [handle](std::initializer_list<SelectionHandle> handles) {
        return std::find(handles.begin(), handles.end(), handle) != handles.end();
    };
    using enum SelectionHandle;
    if (moves({n, ne, nw}))
        y2 += delta.y;
    if (moves({s, se, sw}))
        y1 += delta.y;
    if (moves({e, ne, se}))
        x2 += delta.x;
    if (moves({w, nw, sw}))
        x1 += delta.x;
    // Edges may have crossed: with x from 10 to 30, moving w by 50 gives 60 and 30, hence x 30,
    // width 30.
    return Rect(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1));
}

Rect drawn(Point anchor, Point pointer, bool square)
{
    Point corner = pointer;
    if (square) {
        const double dx = pointer.x - anchor.x;
        const double dy = pointer.y - anchor.y;
        // The longer side wins: anchor (0, 0) and pointer (30, -50) give corner (50, -50).
        const double side = std::abs(dx) > std::abs(dy) ? std::abs(dx) : std::abs(dy);
        corner = Point{anchor.x + (pointer.x >= anchor.x ? side : -side),
                       anchor.y + (pointer.y >= anchor.y ? side : -side)};
    }
    return Rect(std::min(anchor.x, corner.x), std::min(anchor.y, corner.y), std::abs(anchor.x - corner.x),
                std::abs(anchor.y - corner.y));
}

} // namespace pelmot::SelectionGeometry
