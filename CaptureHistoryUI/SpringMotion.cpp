/*
 * Animates one number and asks its widget to repaint at each step. moveTo and easeTo only choose a
 * duration and a curve and pass both to run, which drives the value from where it stands to the
 * target; jumpTo bypasses the animation. m_target remembers the last destination, so asking for
 * the same one again lets a running motion go on.
 */
#include "CaptureHistoryUI/SpringMotion.h"

#include <QEasingCurve>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelmot {

SpringMotion::SpringMotion(QWidget& owner, double response, double damping)
    : m_owner(owner), m_response(response), m_damping(damping)
{
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
}

// A response of 0.3 seconds gives a run of 600 milliseconds, and run sets the exact target on the
// last step.
void SpringMotion::moveTo(double target)
{
    // Two swings: by then the motion has died down below what a pixel shows.
    run(target, int(std::lround(2000 * m_response)),
        [response = m_response, damping = m_damping](double seconds) { return progress(seconds, response, damping); });
}

void SpringMotion::easeTo(double target, int milliseconds)
{
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    run(target, milliseconds, [easeOut, milliseconds](double seconds) {
        return easeOut.valueForProgress(std::min(1.0, seconds * 1000 / milliseconds));
    });
}

void SpringMotion::jumpTo(double target)
{
    // The target is recorded too, or a later moveTo back to the previous target would be ignored
    // as already under way.
    m_target = target;
    m_animation.stop();
    m_value = target;
    m_owner.update();
}

void SpringMotion::run(double target, int milliseconds, std::function<double(double seconds)> share)
{
    if (target == m_target)
        return;
    m_target = target;
    m_animation.stop();
    // The old handler still holds the previous start and target; left connected, it would write
    // m_value as well.
    m_animation.disconnect();
    m_animation.setDuration(std::max(1, milliseconds));
    const double from = m_value;
    QObject::connect(&m_animation, &QVariantAnimation::valueChanged, &m_owner,
                     [this, from, target, share = std::move(share)](const QVariant& time) {
                         const double seconds = time.toDouble() * m_animation.duration() / 1000.0;
                         m_value = time.toDouble() >= 1 ? target : from + (target - from) * share(seconds);
                         m_owner.update();
                     });
    m_animation.start();
}

double SpringMotion::progress(double seconds, double response, double damping)
{
    if (seconds <= 0)
        return 0;
    const double natural = 2 * std::numbers::pi / response;
    const double decay = damping * natural;
    if (damping < 1) {
        const double damped = natural * std::sqrt(1 - damping * damping);
        return 1 - std::exp(-decay * seconds) * (std::cos(damped * seconds) + decay / damped * std::sin(damped * seconds));
    }
    // Critical damping needs its own formula, as the other two would divide by zero here.
    if (damping == 1)
        return 1 - std::exp(-natural * seconds) * (1 + natural * seconds);
    // Over-damped: two falling exponentials and no swing.
    const double spread = natural * std::sqrt(damping * damping - 1);
    const double fast = -decay - spread;
    const double slow = -decay + spread;
    return 1 - (fast * std::exp(slow * seconds) - slow * std::exp(fast * seconds)) / (fast - slow);
}

} // namespace pelmot
