#include "Platform/NativePixels.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace pelmot::platform {

namespace {

struct Mapping {
    QPointF origin;
    double ratio = 1;
};

Mapping mappingFor(QPointF point, bool pointIsNative)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        const QRectF logical = screen->geometry();
        const double ratio = screen->devicePixelRatio();
        const QRectF area = pointIsNative ? QRectF(logical.topLeft(), logical.size() * ratio) : logical;
        if (area.contains(point))
            return {logical.topLeft(), ratio};
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? Mapping{primary->geometry().topLeft(), primary->devicePixelRatio()} : Mapping{};
}

} // namespace

QRectF toLogical(const QRect& native)
{
    const Mapping m = mappingFor(QRectF(native).center(), true);
    return QRectF(m.origin + (QPointF(native.topLeft()) - m.origin) / m.ratio, QSizeF(native.size()) / m.ratio);
}

QRect toNative(const QRectF& logical)
{
    const Mapping m = mappingFor(logical.center(), false);
    const QPointF topLeft = m.origin + (logical.topLeft() - m.origin) * m.ratio;
    const QPointF bottomRight = m.origin + (logical.bottomRight() - m.origin) * m.ratio;
    const QPoint a(int(std::lround(topLeft.x())), int(std::lround(topLeft.y())));
    const QPoint b(int(std::lround(bottomRight.x())), int(std::lround(bottomRight.y())));
    return QRect(a, QSize(b.x() - a.x(), b.y() - a.y()));
}

} // namespace pelmot::platform
