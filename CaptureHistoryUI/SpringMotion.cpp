#include "CaptureHistoryUI/SpringMotion.h"

#include <QWidget>

#include <cmath>
#include <numbers>

namespace pelmot {

SpringMotion::SpringMotion(QWidget& owner, double response, double damping)
    : m_owner(owner), m_response(response), m_damping(damping)
{
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    // Two swings: by then the motion has died down below what a pixel shows.
    m_animation.setDuration(int(std::lround(2000 * response)));
}

void SpringMotion::moveTo(double target)
{
    if (target == m_target)
        return;
    m_target = target;
    m_animation.stop();
    m_animation.disconnect();
    const double from = m_value;
    QObject::connect(&m_animation, &QVariantAnimation::valueChanged, &m_owner, [this, from, target](const QVariant& time) {
        const double seconds = time.toDouble() * m_animation.duration() / 1000.0;
        m_value = time.toDouble() >= 1 ? target : from + (target - from) * progress(seconds, m_response, m_damping);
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
    if (damping == 1)
        return 1 - std::exp(-natural * seconds) * (1 + natural * seconds);
    // Over-damped: two falling exponentials and no swing.
    const double spread = natural * std::sqrt(damping * damping - 1);
    const double fast = -decay - spread;
    const double slow = -decay + spread;
    return 1 - (fast * std::exp(slow * seconds) - slow * std::exp(fast * seconds)) / (fast - slow);
}

} // namespace pelmot
