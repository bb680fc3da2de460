#include "Quillmark/QuickAccess/PinnedImageView.h"

#include "Platform/DesktopCompositing.h"
#include "Platform/WholePixels.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWheelEvent>

namespace pelmot {

namespace {
constexpr double cornerRadius = 8;
}

PinnedImageView::PinnedImageView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

QRegion PinnedImageView::shape(QSize size, bool roundedCorners)
{
    if (!roundedCorners)
        return QRegion(QRect(QPoint(0, 0), size));
    return QRegion(outline(size, roundedCorners).toFillPolygon().toPolygon());
}

QPainterPath PinnedImageView::outline(QSizeF size, bool roundedCorners)
{
    const double radius = roundedCorners ? cornerRadius : 0;
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    return path;
}

void PinnedImageView::setImage(const QImage& image, const PinnedWindow::Look& look)
{
    m_image = image;
    m_look = look;
    update();
}

void PinnedImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // At a fractional scale the view's edges may fall inside the device's pixels: the picture fills
    // those pixels whole, or the shadow laid under it would show through them as a dark line.
    const QTransform toPixels = painter.deviceTransform();
    const QRectF bounds = toPixels.inverted().mapRect(QRectF(platform::wholePixelsAround(toPixels.mapRect(QRectF(rect())))));
    const double radius = m_look.roundedCorners ? cornerRadius : 0;
    painter.setClipPath(outline(bounds.size(), m_look.roundedCorners).translated(bounds.topLeft()));
    // Without a compositing manager nothing shows through the window, and the picture's see-through
    // parts would show black: they lie on the theme's window colour instead.
    if (!platform::DesktopCompositing::isActive())
        painter.fillRect(bounds, palette().window());
    // Both axes scale on their own: the window keeps the image's aspect, so nothing distorts.
    painter.drawImage(bounds, m_image);
    if (m_look.border) {
        painter.setClipping(false);
        painter.setPen(QPen(palette().color(QPalette::Mid), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
}

void PinnedImageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_grab = event->globalPosition() - QPointF(window()->pos());
}

void PinnedImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_grab && (event->buttons() & Qt::LeftButton))
        window()->move((event->globalPosition() - *m_grab).toPoint());
}

void PinnedImageView::mouseReleaseEvent(QMouseEvent*) { m_grab.reset(); }

void PinnedImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_grab.reset();
    if (event->button() == Qt::LeftButton && owner)
        owner->close();
}

void PinnedImageView::wheelEvent(QWheelEvent* event)
{
    if (!owner)
        return;
    const bool precise = !event->pixelDelta().isNull();
    const double delta = precise ? event->pixelDelta().y() : event->angleDelta().y() / wheelNotch;
    owner->resizeBy(1 + delta / (precise ? preciseDivisor : wheelDivisor));
}

void PinnedImageView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!owner)
        return;
    QMenu* menu = owner->menu().release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool PinnedImageView::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture && owner)
            owner->resizeBy(1 + gesture->value());
        return true;
    }
    return QWidget::event(event);
}

} // namespace pelmot
