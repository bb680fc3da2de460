/*
 * Draws a video's length with its kept part and playhead, and turns mouse and arrow-key input into
 * requests. Painting and hit testing share xOf(), which maps seconds to pixels, and secondsAt() is
 * its inverse for input. A press picks what is dragged, and dragTo() then emits seekRequested() or
 * trimRequested() without storing the new value: the display changes when the owner calls
 * setPosition() or setTrim(). These clamp to the current duration, so setDuration() has to come
 * first.
 */
#include "RecordingKit/VideoTimeline.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pelmot {

namespace {
constexpr double handleWidth = 10;
constexpr double trackHeight = 10;
// A press this close to a handle takes the handle rather than seeking under it.
constexpr double handleReach = 8;
constexpr double arrowStep = 1;

// std::clamp hands a NaN straight back, since comparisons with it are false, so values are
// filtered before clamping.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0; }
} // namespace

VideoTimeline::VideoTimeline(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize VideoTimeline::sizeHint() const { return {600, 34}; }
QSize VideoTimeline::minimumSizeHint() const { return {120, 34}; }

void VideoTimeline::setDuration(double seconds)
{
    // Position and trim are not clamped again here. With the duration still 0, setPosition(5)
    // stores 0.
    m_duration = std::max(0.0, finiteOrZero(seconds));
    update();
}

void VideoTimeline::setPosition(double seconds)
{
    m_position = std::clamp(finiteOrZero(seconds), 0.0, m_duration);
    update();
}

void VideoTimeline::setTrim(double start, double end)
{
    // Start wins when the two cross: with a duration of 10, setTrim(8, 3) stores 8 and 8.
    m_trimStart = std::clamp(finiteOrZero(start), 0.0, m_duration);
    m_trimEnd = std::clamp(finiteOrZero(end), m_trimStart, m_duration);
    update();
}

void VideoTimeline::setTrimming(bool trimming)
{
    m_trimming = trimming;
    if (!trimming && (m_drag == Drag::start || m_drag == Drag::end))
        m_drag = Drag::none;
    update();
}

QRectF VideoTimeline::track() const
{
    // The handles sit outside the kept part, so the track leaves room for one at each end.
    return {handleWidth, (height() - trackHeight) / 2, std::max(1.0, width() - 2 * handleWidth), trackHeight};
}

// A widget 600 pixels wide has its track from 10 to 590, so second 30 of 60 lies at 10 + 580 / 2 =
// 300. A duration of 0 puts everything at the left end.
double VideoTimeline::xOf(double seconds) const
{
    const QRectF bar = track();
    return m_duration > 0 ? bar.left() + bar.width() * seconds / m_duration : bar.left();
}

double VideoTimeline::secondsAt(double x) const
{
    const QRectF bar = track();
    // track() keeps the width at 1 or more, so a very narrow widget causes no division by zero.
    return std::clamp((x - bar.left()) / bar.width(), 0.0, 1.0) * m_duration;
}

VideoTimeline::Drag VideoTimeline::handleAt(QPointF point) const
{
    if (!m_trimming)
        return Drag::none;
    // Measured to the handles' middles, 5 pixels outside the cuts. A reach of 8 thus covers the
    // handle and 3 pixels on either side.
    const double toStart = std::abs(point.x() - (xOf(m_trimStart) - handleWidth / 2));
    const double toEnd = std::abs(point.x() - (xOf(m_trimEnd) + handleWidth / 2));
    if (std::min(toStart, toEnd) > handleReach)
        return Drag::none;
    // A tie goes to the end handle, as for a press right on the cut when start and end coincide.
    return toStart < toEnd ? Drag::start : Drag::end;
}

void VideoTimeline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = track();
    const QColor highlight = palette().color(QPalette::Highlight);

    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Mid));
    painter.drawRoundedRect(bar, trackHeight / 2, trackHeight / 2);
    const QRectF kept(QPointF(xOf(m_trimStart), bar.top()), QPointF(xOf(m_trimEnd), bar.bottom()));
    painter.setBrush(m_trimming ? highlight : highlight.lighter(140));
    painter.drawRect(kept);

    if (m_trimming) {
        painter.setBrush(highlight.darker(120));
        const double handleHeight = bar.height() + 14;
        const double top = bar.center().y() - handleHeight / 2;
        painter.drawRoundedRect(QRectF(kept.left() - handleWidth, top, handleWidth, handleHeight), 3, 3);
        painter.drawRoundedRect(QRectF(kept.right(), top, handleWidth, handleHeight), 3, 3);
    }

    const double x = xOf(m_position);
    painter.setBrush(palette().color(QPalette::WindowText));
    painter.drawRect(QRectF(x - 1, 2, 2, height() - 4));
    painter.drawEllipse(QPointF(x, 4), 4, 4);
    if (hasFocus()) {
        painter.setPen(QPen(highlight, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void VideoTimeline::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_duration <= 0)
        return QWidget::mousePressEvent(event);
    m_drag = handleAt(event->position());
    if (m_drag == Drag::none)
        m_drag = Drag::playhead;
    dragTo(event->position().x());
}

void VideoTimeline::mouseMoveEvent(QMouseEvent* event)
{
    if (m_drag != Drag::none)
        dragTo(event->position().x());
}

void VideoTimeline::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_drag != Drag::none)
        dragTo(event->position().x());
    m_drag = Drag::none;
}

void VideoTimeline::dragTo(double x)
{
    switch (m_drag) {
    case Drag::playhead:
        emit seekRequested(secondsAt(x));
        break;
    // With the cut at x 310 the handle's middle is 305; pressing there adds 5 and asks for 310
    // again, so the cut does not jump. The limit at m_trimEnd keeps the handles from crossing.
    case Drag::start: {
        // A handle's inner edge marks the cut, and the press was on the handle, not on the cut.
        const double start = std::min(secondsAt(x + handleWidth / 2), m_trimEnd);
        emit trimRequested(start, m_trimEnd);
        // The picture at the cut shows while the handle moves, so the user sees where it falls.
        emit seekRequested(start);
        break;
    }
    case Drag::end: {
        const double end = std::max(secondsAt(x - handleWidth / 2), m_trimStart);
        emit trimRequested(m_trimStart, end);
        emit seekRequested(end);
        break;
    }
    case Drag::none:
        break;
    }
}

void VideoTimeline::keyPressEvent(QKeyEvent* event)
{
    const double step = event->key() == Qt::Key_Left ? -arrowStep : event->key() == Qt::Key_Right ? arrowStep : 0;
    if (step == 0 || m_duration <= 0)
        return QWidget::keyPressEvent(event);
    // From 9.5 of 10 seconds, the right arrow asks for 10, not 10.5.
    emit seekRequested(std::clamp(m_position + step, 0.0, m_duration));
}

} // namespace pelmot
