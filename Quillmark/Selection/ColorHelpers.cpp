#include "Quillmark/Selection/ColorHelpers.h"

#include "AnnotateEditor/AnnotationColor.h"

#include <QPainter>

namespace pelmot::ColorHelpers {

std::optional<QColor> colorFromHex(const QString& text)
{
    // Written as the annotation colours are, less their optional alpha byte. Once that reading
    // succeeds no space or tab is left inside the digits, so only the ends are counted out.
    const auto color = AnnotationColor::fromHex(text);
    QString body = text;
    body.remove(u' ').remove(u'\t');
    if (!color || body.size() - (body.startsWith(u'#') ? 1 : 0) != 6)
        return std::nullopt;
    return color->qColor();
}

QString hexString(const QColor& color)
{
    const QColor srgb = color.toRgb();
    if (!srgb.isValid())
        return QStringLiteral("#000000");
    // From the 16-bit channels in whole numbers: floats would cut 10/255 × 255 to 9.
    const QRgba64 wide = srgb.rgba64();
    const auto channel = [](quint16 value) { return int(quint32(value) * 255 / 65535); };
    return QStringLiteral("#%1%2%3")
        .arg(channel(wide.red()), 2, 16, QLatin1Char('0'))
        .arg(channel(wide.green()), 2, 16, QLatin1Char('0'))
        .arg(channel(wide.blue()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QPixmap tinted(const QPixmap& picture, const QColor& color)
{
    QPixmap result(picture.size());
    result.setDevicePixelRatio(picture.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawPixmap(0, 0, picture);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(QRectF(QPointF(0, 0), picture.deviceIndependentSize()), color);
    return result;
}

} // namespace pelmot::ColorHelpers
