#include "Quillmark/Selection/ColorHelpers.h"

#include <QPainter>


namespace pelmot::ColorHelpers {

namespace {

int hexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// Six characters read as an unsigned number the way the standard integer parser reads them: an
// optional sign, then hexadecimal digits only; a minus sign only for zero.
std::optional<quint32> parseHex(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    quint32 value = 0;
    for (const QChar c : text) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + quint32(digit);
    }
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QColor> colorFromHex(const QString& text)
{
    qsizetype start = 0, end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    QStringView digits = QStringView(text).mid(start, end - start);
    if (digits.startsWith(u'#'))
        digits = digits.mid(1);
    if (digits.size() != 6)
        return std::nullopt;
    const auto value = parseHex(digits);
    if (!value)
        return std::nullopt;
    return QColor::fromRgb(int((*value >> 16) & 0xFF), int((*value >> 8) & 0xFF), int(*value & 0xFF));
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
