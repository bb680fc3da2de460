#pragma once

#include "Platform/Geometry.h"

#include <QPointF>
#include <QRectF>

#include <span>

// The one crossing between the model's y-up space and Qt's and X11's y-down space; x is the same in
// both. The model's y = 0 is the primary screen's bottom edge, while X puts y = 0 at the top of the
// whole desktop, which is the primary's top only when no screen stands higher. So the flip pivots
// on the desktop's height above the primary's bottom edge, `primaryScreenHeight` below.
namespace pelmot {

// That pivot for a desktop of `screenFrames` given in the model's space: the top edge of their
// union, where X's y = 0 lies. 0 without a screen.
inline double desktopTop(std::span<const Rect> screenFrames)
{
    Rect desktop = Rect::null();
    for (const Rect& frame : screenFrames)
        desktop = desktop.united(frame);
    return desktop.isNull() ? 0 : desktop.maxY();
}

inline QPointF toQtPoint(Point p, double primaryScreenHeight)
{
    return QPointF(p.x, primaryScreenHeight - p.y);
}

inline Point fromQtPoint(QPointF p, double primaryScreenHeight)
{
    return Point{p.x(), primaryScreenHeight - p.y()};
}

inline QRectF toQtRect(const Rect& rect, double primaryScreenHeight)
{
    const Rect r = rect.standardized();
    return QRectF(r.origin.x, primaryScreenHeight - r.maxY(), r.size.width, r.size.height);
}

inline Rect fromQtRect(const QRectF& rect, double primaryScreenHeight)
{
    const QRectF r = rect.normalized();
    return Rect(r.x(), primaryScreenHeight - (r.y() + r.height()), r.width(), r.height());
}

} // namespace pelmot
