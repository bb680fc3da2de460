#include "Quillmark/Selection/HoleView.h"

#include "Platform/CoordinateSpace.h"

#include <QPainter>
#include <QPainterPath>

namespace pelmot {

HoleView::HoleView(QWidget* parent)
    : QWidget(parent)
{
}

void HoleView::paintEvent(QPaintEvent*)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(QRectF(rect()));
    path.addRect(toQtRect(hole, height()));
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.fillPath(path, QColor::fromRgbF(0, 0, 0, 0.4));
}

} // namespace pelmot
