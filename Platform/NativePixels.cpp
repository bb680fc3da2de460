/*
 * Converts points and rectangles between Qt's logical coordinates and native pixels. The free
 * functions find the screen that holds the centre, then apply its origin and ratio through
 * `ScreenScaling`.
 */
#include "Platform/NativePixels.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace pelmot::platform {

namespace {

QPoint rounded(QPointF p) { return QPoint(int(std::lround(p.x())), int(std::lround(p.y()))); }

ScreenScaling scalingFor(QPointF point, bool pointIsNative)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        const QRectF logical = screen->geometry();
        const double ratio = screen->devicePixelRatio();
        // Both areas start at the same corner; a logical width of 1280 at ratio 1.5 covers 1920
        // native pixels.
        const QRectF area = pointIsNative ? QRectF(logical.topLeft(), logical.size() * ratio) : logical;
        if (area.contains(point))
            return {logical.topLeft(), ratio};
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? ScreenScaling{primary->geometry().topLeft(), primary->devicePixelRatio()} : ScreenScaling{};
}

} // namespace

// With origin 1920 and ratio 2, native x 2120 becomes 1920 + 200 / 2 = 2020.
QPointF ScreenScaling::toLogical(QPointF native) const { return origin + (native - origin) / ratio; }

QRectF ScreenScaling::toLogical(const QRectF& native) const
{
    return QRectF(toLogical(native.topLeft()), native.size() / ratio);
}

QPointF ScreenScaling::toNative(QPointF logical) const { return origin + (logical - origin) * ratio; }

QRect ScreenScaling::toNative(const QRectF& logical) const
{
    const QPoint a = rounded(toNative(logical.topLeft()));
    const QPoint b = rounded(toNative(logical.bottomRight()));
    // At ratio 1.5 from origin 0, the spans 0 to 3 and 3 to 6 become 0 to 5 and 5 to 9: widths
    // differ, but no gap opens.
    return QRect(a, QSize(b.x() - a.x(), b.y() - a.y()));
}

QRectF toLogical(const QRect& native)
{
    return scalingFor(QRectF(native).center(), true).toLogical(QRectF(native));
}

QRect toNative(const QRectF& logical) { return scalingFor(logical.center(), false).toNative(logical); }

QPoint toNative(QPointF logical) { return rounded(scalingFor(logical, false).toNative(logical)); }

} // namespace pelmot::platform
