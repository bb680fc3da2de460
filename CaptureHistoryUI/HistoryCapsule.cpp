/*
 * Measures and paints a pill-shaped label in one pass and returns the rectangle it took up, so
 * callers can place things against it. The text is cut to fit before the width is worked out, so
 * the pill hugs what is really drawn. A helper builds the semibold variant of the application
 * font.
 */
#include "CaptureHistoryUI/HistoryCapsule.h"

#include "Platform/Symbols.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace pelmot {

QRectF paintCapsule(QPainter& painter, QPointF origin, const QString& symbol, const QString& fullText, const QFont& font,
                    const QColor& fill, const QColor& ink, QMarginsF padding, double maxWidth)
{
    const QFontMetricsF metrics(font);
    const double iconSize = symbol.isEmpty() ? 0 : metrics.height();
    const double gap = symbol.isEmpty() || fullText.isEmpty() ? 0 : 4;
    // Icon, gap and padding come off the limit first: with a limit of 178, a 15-unit icon, a gap
    // of 4 and 8 at each side, 143 remain for the text.
    const QString text = metrics.elidedText(fullText, Qt::ElideRight, maxWidth - iconSize - gap - padding.left() - padding.right());
    const double width = iconSize + gap + metrics.horizontalAdvance(text) + padding.left() + padding.right();
    const QRectF rect(origin, QSizeF(width, metrics.height() + padding.top() + padding.bottom()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    double x = rect.left() + padding.left();
    if (!symbol.isEmpty()) {
        const QPixmap icon = platform::Symbols::pixmap(symbol, std::lround(iconSize * 0.75), ink, painter.device()->devicePixelRatioF());
        painter.drawPixmap(QRectF(x, rect.top() + padding.top(), iconSize, iconSize), icon, icon.rect());
        x += iconSize + gap;
    }
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(x, rect.top() + padding.top(), width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    return rect;
}

QFont semiboldFont(double pointSize)
{
    QFont font = QApplication::font();
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace pelmot
