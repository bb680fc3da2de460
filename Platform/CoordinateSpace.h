#pragma once

#include "Platform/Geometry.h"

#include <QPointF>
#include <QRectF>

// The one crossing between the model's y-up space and Qt's and X11's y-down space. Qt's origin is
// the primary screen's top-left and the model's its bottom-left, so the flip needs only the
// primary screen's height.
namespace pelmot {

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
