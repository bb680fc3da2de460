#include "Quillmark/Shell/MenuBarIcon.h"

#include "Quillmark/Shared/AppIconArt.h"

#include <QPainter>

#include <algorithm>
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

// The contrast ratio of two colours, as legibility rules measure it: 1 for equal colours, 21 for
// black on white.
double contrast(const QColor& one, const QColor& other)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const auto luminance = [&](const QColor& c) {
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double first = luminance(one), second = luminance(other);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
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
    // A tray names its theme's colour, which a panel painted in a colour of the user's own can
    // swallow; the colour is obeyed only where it can be read on the panel as text could.
    constexpr double legible = 4.5;
    if (backdrop.foreground && (!backdrop.panel || contrast(*backdrop.foreground, *backdrop.panel) >= legible))
        return *backdrop.foreground;
    if (!backdrop.panel)
        return fallback;
    const QColor black(Qt::black), white(Qt::white);
    return contrast(black, *backdrop.panel) >= contrast(white, *backdrop.panel) ? black : white;
}

} // namespace pelmot::MenuBarIcon
