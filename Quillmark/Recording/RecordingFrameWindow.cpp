#include "Quillmark/Recording/RecordingFrameWindow.h"

#include "Platform/CoordinateSpace.h"
#include "Platform/Screens.h"

#include <QPainter>

namespace pelmot {

namespace {
// The frame's width around the area, in points.
constexpr int borderWidth = 3;
} // namespace

RecordingFrameWindow::RecordingFrameWindow(const Rect& area)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
                           | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setGeometry(toQtRect(frameFor(area), platform::Screens::primaryHeight()).toRect());
    // Only the border is window: the recording grabs the whole screen, and without a compositing
    // manager a see-through middle would reach it as black over the recorded area.
    setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(borderWidth, borderWidth, -borderWidth, -borderWidth))));
}

Rect RecordingFrameWindow::frameFor(const Rect& area) { return area.insetBy(-borderWidth, -borderWidth); }

void RecordingFrameWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QPen pen(QColor(255, 59, 48), 2);
    // Dashes of 6 points and gaps of 4, in units of the line width.
    pen.setDashPattern({3, 2});
    pen.setDashOffset(0);
    painter.setPen(pen);
    painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
}

} // namespace pelmot
