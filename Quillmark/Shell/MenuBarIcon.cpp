#include "Quillmark/Shell/MenuBarIcon.h"

#include "Quillmark/Shared/AppIconArt.h"

#include <QPainter>

#include <cmath>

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

QIcon icon(bool updateReady, const QColor& color)
{
    QIcon result;
    for (double scale : {1.0, 2.0}) {
        QImage picture = updateReady ? badged(scale, color) : image(scale, color);
        picture.setDevicePixelRatio(scale);
        result.addPixmap(QPixmap::fromImage(picture));
    }
    return result;
}

QColor tint(const platform::TrayBackdrop& backdrop, const QColor& fallback)
{
    if (backdrop.foreground)
        return *backdrop.foreground;
    if (!backdrop.panel)
        return fallback;
    // The contrast ratios of black and of white against the panel, as legibility rules measure it.
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor& panel = *backdrop.panel;
    const double luminance = 0.2126 * linear(panel.redF()) + 0.7152 * linear(panel.greenF()) + 0.0722 * linear(panel.blueF());
    const double onBlack = (luminance + 0.05) / 0.05;
    const double onWhite = 1.05 / (luminance + 0.05);
    return onBlack >= onWhite ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace pelmot::MenuBarIcon
