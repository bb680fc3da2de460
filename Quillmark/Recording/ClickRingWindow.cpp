/*
 * Draws animated click rings in a click-through window that covers one screen. A click adds a ring
 * and starts the frame timer; each tick recomputes the window's shape from the living rings and
 * repaints. A ring's clock starts at its first painting and removes the ring when its lifetime is
 * over, and the timer stops once none are left. Shape and painting take scale and opacity from the
 * same function, so they must keep agreeing on which rings are visible.
 */
#include "Quillmark/Recording/ClickRingWindow.h"

#include "Platform/DesktopCompositing.h"

#include "Quillmark/Recording/ClickHighlighter.h"
#include "Quillmark/Recording/RecordingOverlayWindow.h"

#include <QBitmap>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pelmot {

namespace {
constexpr int frameMilliseconds = 16;
constexpr double leftFillAlpha = 0.35;
constexpr double rightFillAlpha = 0.15;
constexpr double lineWidth = 3;

// The outline, drawn before the painter scales: dashes of 6 and gaps of 4 for a right click.
QPen ringPen(const QColor& color, bool right)
{
    QPen pen(color, lineWidth);
    pen.setCapStyle(Qt::FlatCap);
    // Qt counts dash lengths in pen widths, hence the division: with a width of 3 a dash of 6 is
    // given as 2.
    if (right)
        pen.setDashPattern({6 / lineWidth, 4 / lineWidth});
    return pen;
}

QRectF ringCircle()
{
    const double r = ClickHighlighter::ringDiameter / 2;
    return QRectF(-r, -r, 2 * r, 2 * r);
}

} // namespace

ClickRingWindow::ClickRingWindow(const Rect& screenFrame)
    : m_frame(screenFrame)
{
    setObjectName(QStringLiteral("ClickRingWindow"));
    RecordingOverlayWindow::configureClickThrough(*this);
    RecordingOverlayWindow::place(*this, screenFrame);
    // There is no ring yet, so the window starts with an empty shape; refresh() replaces it.
    RecordingOverlayWindow::setShape(*this, {});
    m_frameTimer.setInterval(frameMilliseconds);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] {
        refresh();
        update();
    });
}

void ClickRingWindow::addRing(QPointF local, const QColor& color, bool right)
{
    // The look is settled once per ring, so a change in compositing does not alter a ring halfway
    // through.
    const Look look = platform::DesktopCompositing::isActive() ? Look::translucent : Look::outline;
    m_rings.push_back(Ring{local, color, right, look, {}});
    m_frameTimer.start();
    refresh();
    update();
}

// The timer keeps an iterator, which is sound only because std::list leaves iterators valid when
// other rings are added or erased. A vector would break this.
void ClickRingWindow::startClock(std::list<Ring>::iterator ring)
{
    ring->age.start();
    // Each ring ends on its own clock, so a later click never shortens or lengthens it.
    QTimer::singleShot(ClickHighlighter::lifetimeMilliseconds, this, [this, ring] {
        m_rings.erase(ring);
        refresh();
        update();
    });
}

std::pair<double, double> ClickRingWindow::progress(const Ring& ring)
{
    if (!ring.age.isValid())
        return {ClickHighlighter::startScale, 1.0};
    // After 250 ms, t is 0.5, giving scale 0.8 and opacity 0.5. From 500 ms until removal at 600
    // ms, t stays at 1, giving scale 1.2 and opacity 0.
    const double t = std::min(1.0, double(ring.age.elapsed()) / ClickHighlighter::animationMilliseconds);
    return {ClickHighlighter::startScale + (ClickHighlighter::endScale - ClickHighlighter::startScale) * t, 1.0 - t};
}

void ClickRingWindow::refresh()
{
    if (m_rings.empty())
        m_frameTimer.stop();
    QRegion visible;
    for (const Ring& ring : m_rings) {
        const auto [scale, opacity] = progress(ring);
        // A faded outline ring leaves the shape before its removal, matching the skip in
        // paintEvent().
        if (ring.look == Look::translucent || opacity > 0)
            visible += ringShape(ring.right, scale, ring.look).translated(ring.centre.toPoint());
    }
    RecordingOverlayWindow::setShape(*this, visible);
}

void ClickRingWindow::paintRing(QPainter& painter, const QColor& color, bool right, double scale, double opacity,
                                 Look look)
{
    painter.save();
    // The whole ring scales about the click, its outline and dashes included.
    painter.scale(scale, scale);
    painter.setPen(ringPen(color, right));
    // Only the translucent look uses the opacity; an outline ring keeps its full colour while it
    // grows.
    if (look == Look::translucent) {
        painter.setOpacity(opacity);
        QColor fill = color;
        fill.setAlphaF(float(right ? rightFillAlpha : leftFillAlpha));
        painter.setBrush(fill);
    } else {
        // Edges blended with nothing would show as dark fringes.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawEllipse(ringCircle());
    painter.restore();
}

QRegion ClickRingWindow::ringShape(bool right, double scale, Look look)
{
    // Half the bitmap's side, with room for the stroke and one spare pixel: at scale 0.5, 25
    // becomes 12.5, rounds up to 13 and ends as 14, so the bitmap is 28 by 28.
    const int half = int(std::ceil((ClickHighlighter::ringDiameter / 2 + lineWidth) * scale)) + 1;
    QBitmap pixels(2 * half, 2 * half);
    pixels.clear();
    QPainter painter(&pixels);
    painter.translate(half, half);
    painter.scale(scale, scale);
    painter.setPen(ringPen(Qt::color1, right));
    // A translucent ring needs its inside in the region for the fill to show; an outline ring
    // leaves the middle out.
    painter.setBrush(look == Look::translucent ? QBrush(Qt::color1) : QBrush(Qt::NoBrush));
    painter.drawEllipse(ringCircle());
    // Painting must end before the bitmap is turned into a region.
    painter.end();
    return QRegion(pixels).translated(-half, -half);
}

void ClickRingWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (auto ring = m_rings.begin(); ring != m_rings.end(); ++ring) {
        // Waiting for the first painting keeps a delay before it from eating into the animation.
        // Starting the clock only schedules the removal, so the loop's iterator stays valid.
        if (!ring->age.isValid())
            startClock(ring);
        const auto [scale, opacity] = progress(*ring);
        // Without this a faded outline ring would be drawn at full strength, since paintRing()
        // ignores opacity for that look.
        if (ring->look == Look::outline && opacity <= 0)
            continue;
        painter.save();
        painter.translate(ring->centre);
        paintRing(painter, ring->color, ring->right, scale, opacity, ring->look);
        painter.restore();
    }
}

} // namespace pelmot
