/*
 * Paints a face from overlapping ellipses in fixed design units, which one transform maps onto the
 * box the caller asks for. Later shapes cover earlier ones, so the order of drawing matters.
 */
#include "support/DrawnFace.h"

#include <QPainter>
#include <QRadialGradient>

namespace pelmot::test {

void drawFace(QPainter& painter, const QRectF& oval)
{
    // Drawn in design units whose skin oval spans x 50–150 and y 40–170.
    painter.save();
    // The transforms apply to a point last one first. For a 200 × 260 box at (10, 20), the design
    // point (150, 170) moves to (100, 130), scales to (200, 260) and lands on (210, 280).
    painter.translate(oval.topLeft());
    painter.scale(oval.width() / 100, oval.height() / 130);
    painter.translate(-50, -40);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // Hair goes first, so that the skin oval leaves just its rim showing.
    painter.setBrush(QColor(50, 35, 25));
    painter.drawEllipse(QRectF(40, 15, 120, 130));
    QRadialGradient skin(QPointF(100, 105), 70);
    skin.setColorAt(0, QColor(235, 200, 170));
    skin.setColorAt(0.7, QColor(215, 170, 140));
    skin.setColorAt(1, QColor(170, 120, 95));
    painter.setBrush(skin);
    painter.drawEllipse(QRectF(50, 40, 100, 130));

    const QColor dark(60, 40, 30);
    // Left ends of the two brows; spans 64–92 and 108–136 mirror each other about the middle, x
    // 100.
    for (const double x : {64.0, 108.0}) {
        painter.setBrush(dark);
        painter.drawEllipse(QRectF(x, 76, 28, 7));
        painter.setBrush(QColor(180, 135, 110));
        painter.drawEllipse(QRectF(x + 2, 84, 26, 16));
        painter.setBrush(QColor(240, 240, 235));
        painter.drawEllipse(QRectF(x + 6, 88, 18, 9));
        painter.setBrush(dark);
        painter.drawEllipse(QRectF(x + 11, 88, 9, 9));
    }
    painter.setBrush(QColor(190, 145, 118));
    painter.drawEllipse(QRectF(90, 100, 6, 26));
    painter.drawEllipse(QRectF(104, 100, 6, 26));
    painter.setBrush(QColor(120, 80, 65));
    painter.drawEllipse(QRectF(91, 124, 7, 4));
    painter.drawEllipse(QRectF(102, 124, 7, 4));
    painter.setBrush(QColor(150, 70, 65));
    painter.drawEllipse(QRectF(82, 138, 36, 9));
    painter.restore();
}

} // namespace pelmot::test
