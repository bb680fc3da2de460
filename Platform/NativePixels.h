#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

// Qt's global coordinates are device-independent: Qt 6 keeps each screen's native top-left corner
// and divides its extent by the screen's device pixel ratio, while the display server works in
// native pixels. Every crossing of that line goes through here.
namespace pelmot::platform {

// One screen's crossing: its top-left corner is the same in both units, and only the distance
// from it is scaled.
struct ScreenScaling {
    QPointF origin;
    double ratio = 1;

    QPointF toLogical(QPointF native) const;
    QRectF toLogical(const QRectF& native) const;
    QPointF toNative(QPointF logical) const;
    // Both edges rounded, so that neighbouring rectangles share their pixel edge.
    QRect toNative(const QRectF& logical) const;
    // The same for a rectangle measured in points from the screen's corner.
    QRect localToNative(const QRectF& local) const { return toNative(local.translated(origin)); }
};

// The same through the Qt screen that holds the rectangle's or point's centre, else the primary.
QRectF toLogical(const QRect& native);
QRect toNative(const QRectF& logical);
QPoint toNative(QPointF logical);

} // namespace pelmot::platform
