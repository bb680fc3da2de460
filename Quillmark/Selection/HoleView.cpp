#include "Quillmark/Selection/HoleView.h"

#include "Platform/CoordinateSpace.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace pelmot {

namespace {
const QColor dim = QColor::fromRgbF(0, 0, 0, 0.4);
}

HoleView::HoleView(QWidget* parent)
    : QWidget(parent)
{
}

QRegion HoleView::dimmed() const { return QRegion(rect()) - QRegion(toQtRect(hole, height()).toAlignedRect()); }

void HoleView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (frozen) {
        // The hole is left as it is: the window is cut there, so the live page shows.
        for (const QRect& area : event->region() & dimmed()) {
            frozen->draw(painter, area);
            painter.fillRect(area, dim);
        }
        return;
    }
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(QRectF(rect()));
    path.addRect(toQtRect(hole, height()));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.fillPath(path, dim);
}

} // namespace pelmot
