#include "Quillmark/Shared/ArrowPopover.h"

#include "Platform/WindowOutline.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QVBoxLayout>

#include <algorithm>

namespace pelmot {

ArrowPopover::ArrowPopover(QWidget* parent, Look look)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , m_look(look)
    , m_column(new QVBoxLayout(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Without a compositing manager the clear margin around the plate and its arrow would show
    // black: the window is cut to the plate, its edge line included.
    m_outline = new platform::WindowOutline(*this, [this] { return outline(); });
    m_column->setSpacing(0);
    // Room for the arrow on either side makes the same size: the content's size hint is final.
    m_column->setContentsMargins(1, 1, 1, 1 + m_look.arrowHeight);
}

void ArrowPopover::open(const QRect& target, int pointAt, Side preferred, QSize size, const QRect& room)
{
    const int roomAbove = target.top() - room.top();
    const int roomBelow = room.bottom() - target.bottom();
    const Side other = preferred == Side::above ? Side::below : Side::above;
    const auto roomOn = [&](Side side) { return side == Side::above ? roomAbove : roomBelow; };
    // Where neither side has room, the roomier one covers the least of the target.
    if (roomOn(preferred) >= size.height())
        m_side = preferred;
    else if (roomOn(other) >= size.height())
        m_side = other;
    else
        m_side = roomOn(preferred) >= roomOn(other) ? preferred : other;
    const bool below = m_side == Side::below;
    m_column->setContentsMargins(1, 1 + (below ? m_look.arrowHeight : 0), 1, 1 + (below ? 0 : m_look.arrowHeight));

    const int x = std::clamp(pointAt - size.width() / 2, room.left(), std::max(room.left(), room.right() + 1 - size.width()));
    const int y = below ? target.bottom() + 1 : target.top() - size.height();
    // The arrow stays on the straight part of the edge, clear of the rounded corners.
    const int inset = int(m_look.radius) + m_look.arrowHalfWidth;
    m_arrowX = std::clamp(pointAt - x, inset, std::max(inset, size.width() - inset));
    setGeometry(QRect(QPoint(x, std::clamp(y, room.top(), std::max(room.top(), room.bottom() + 1 - size.height()))), size));
    // The arrow may have moved or turned within the same size.
    m_outline->refresh();
    show();
}

QPoint ArrowPopover::arrowTip() const { return QPoint(m_arrowX, m_side == Side::below ? 0 : height() - 1); }

QPainterPath ArrowPopover::shape() const
{
    const bool below = m_side == Side::below;
    const int arrow = m_look.arrowHeight;
    const QRectF body = QRectF(rect()).adjusted(0.5, below ? arrow + 0.5 : 0.5, -0.5, below ? -0.5 : -0.5 - arrow);
    QPainterPath path;
    path.addRoundedRect(body, m_look.radius, m_look.radius);
    // The arrow's base reaches a pixel into the body, so that no seam shows between them.
    const double base = below ? body.top() + 1 : body.bottom() - 1;
    const double tip = below ? 0.5 : height() - 0.5;
    QPainterPath arrowPath;
    arrowPath.moveTo(m_arrowX - m_look.arrowHalfWidth, base);
    arrowPath.lineTo(m_arrowX, tip);
    arrowPath.lineTo(m_arrowX + m_look.arrowHalfWidth, base);
    arrowPath.closeSubpath();
    return path.united(arrowPath);
}

QPainterPath ArrowPopover::outline() const
{
    QPainterPathStroker edge;
    edge.setWidth(1);
    return shape().united(edge.createStroke(shape()));
}

void ArrowPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The edge line lies half outside the plate, so the outer pixels it covers hold half of the
    // plate, a sliver of it or none. Kept by the cut, such a pixel would show its see-through rest
    // black: the line is laid over the plate there instead.
    if (m_outline->cuts())
        painter.fillPath(outline(), palette().color(QPalette::Window));
    painter.setPen(QPen(m_look.edge, 1));
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawPath(shape());
}

} // namespace pelmot
