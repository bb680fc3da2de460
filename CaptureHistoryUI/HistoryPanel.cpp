/*
 * Slides the strip's window in and out by animating geometry and opacity together, and turns keys
 * and focus changes into calls on the model. A key never hides the window itself: the model's
 * callbacks reach the controller, which calls leave(). When that fade ends the window closes, and
 * WA_DeleteOnClose deletes it.
 */
#include "CaptureHistoryUI/HistoryPanel.h"

#include "CaptureHistoryUI/HistoryStripModel.h"
#include "CaptureHistoryUI/HistoryStripView.h"
#include "Platform/FloatingWindows.h"
#include "Platform/WindowHints.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace pelmot {

namespace {
// No start values are set, so both animations begin from the panel's geometry and opacity at the
// moment they start. The panel owns the group, which therefore cannot outlive it.
QParallelAnimationGroup* slide(QWidget* panel, QRect to, double opacity, int milliseconds, const QEasingCurve& curve)
{
    auto* group = new QParallelAnimationGroup(panel);
    auto* geometry = new QPropertyAnimation(panel, "geometry", group);
    geometry->setEndValue(to);
    geometry->setDuration(milliseconds);
    geometry->setEasingCurve(curve);
    auto* fade = new QPropertyAnimation(panel, "windowOpacity", group);
    fade->setEndValue(opacity);
    fade->setDuration(milliseconds);
    fade->setEasingCurve(curve);
    group->addAnimation(geometry);
    group->addAnimation(fade);
    return group;
}

// Overshoots its place slightly downward before it settles.
QEasingCurve dropInCurve()
{
    // The first control point lies above 1, so progress peaks near 1.05 before returning: on the
    // 60-pixel drop that is about 3 pixels below the target.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.34, 1.4), QPointF(0.64, 1.0), QPointF(1, 1));
    return curve;
}
} // namespace

HistoryPanel::HistoryPanel(HistoryStripModel& model, const HistoryStripServices& services, QRect target)
    : m_model(model)
    , m_view(new HistoryStripView(model, services, this))
    , m_target(target)
{
    platform::FloatingWindows::setUp(*this);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Pelmot"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // The panel reads the model to the end of its fade; a model that goes first takes it along.
    connect(&model, &QObject::destroyed, this, [this] { delete this; });
    platform::WindowHints::system().showOnAllDesktops(*this);
    platform::FloatingWindows::keepFocusable(*this);
}

void HistoryPanel::dropIn()
{
    // Position and opacity must be set before show(), or the panel would flash at full strength.
    setGeometry(m_target.translated(0, -60));
    setWindowOpacity(0);
    show();
    raise();
    activateWindow();
    m_view->setFocus();
    slide(this, m_target, 1, dropInMilliseconds, dropInCurve())->start(QAbstractAnimation::DeleteWhenStopped);
}

void HistoryPanel::leave()
{
    // Set before the fade, because losing the focus while fading would otherwise ask the model to
    // close again, by when a new strip may be open.
    m_leaving = true;
    // Starts from the current geometry, not m_target, since the drop-in may still be under way.
    auto* group = slide(this, geometry().translated(0, -50), 0, leaveMilliseconds, QEasingCurve(QEasingCurve::InQuad));
    connect(group, &QAbstractAnimation::finished, this, &QWidget::close);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void HistoryPanel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_model.restoreSelected();
        return;
    case Qt::Key_Escape:
        // Going through the model lets the controller forget the panel at once; calling leave()
        // here would keep isOpen() true until the fade ended.
        m_model.close();
        return;
    case Qt::Key_Left:
        m_model.move(-1);
        return;
    case Qt::Key_Right:
        m_model.move(+1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void HistoryPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    if (isActiveWindow()) {
        m_wasActive = true;
        return;
    }
    // A window that never had the focus has not lost it; a menu of our own keeps it.
    if (m_wasActive && !m_leaving)
        m_model.close();
}

} // namespace pelmot
