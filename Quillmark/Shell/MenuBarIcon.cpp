#include "Quillmark/Shell/MenuBarIcon.h"

#include "Quillmark/Shared/AppIconArt.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

namespace pelmot::MenuBarIcon {

namespace {
QImage canvas(double scale)
{
    const int pixels = qRound(pointSize * scale);
    QImage result(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    return result;
}
} // namespace

QImage image(double scale, const QColor& color)
{
    QImage result = canvas(scale);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    AppIconArt::flipVertically(painter, result.height());
    painter.scale(scale, scale);
    const QPointF c(pointSize / 2.0, pointSize / 2.0);

    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(c.x() - 8, c.y() - 8, 16, 16));

    // Everything drawn from here on erases the disc.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    QPen cut(Qt::black, 1.1);
    for (const QPainterPath& blade : AppIconArt::blades(c, 8.6, 3.0, 0.3))
        painter.strokePath(blade, cut);
    painter.fillPath(AppIconArt::hexagon(c, 3.0, 0.3), Qt::black);
    painter.end();
    return result;
}

QImage badged(double scale, const QColor& color)
{
    QImage result = image(scale, color);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 122, 255));
    painter.drawEllipse(QRectF(pointSize - 7, 0, 7, 7)); // top right, in the painter's y-down space
    painter.end();
    return result;
}

QIcon icon(bool updateReady)
{
    const QColor color = QGuiApplication::palette().color(QPalette::WindowText);
    QIcon result;
    for (double scale : {1.0, 2.0}) {
        QImage picture = updateReady ? badged(scale, color) : image(scale, color);
        picture.setDevicePixelRatio(scale);
        result.addPixmap(QPixmap::fromImage(picture));
    }
    return result;
}

} // namespace pelmot::MenuBarIcon
