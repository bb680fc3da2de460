#pragma once

#include <QVariantAnimation>

#include <functional>

class QWidget;

namespace pelmot {

// A value that moves to each new target on a damped spring, as the card's hover, selection and
// upload marks do, repainting its widget on the way. A new target takes over from wherever the
// value is at that moment. A change that is not sprung eases or comes at once instead. Main thread.
class SpringMotion {
public:
    // `response`: seconds of one undamped swing; `damping`: the fraction of critical damping.
    SpringMotion(QWidget& owner, double response, double damping);

    double value() const { return m_value; }
    void moveTo(double target);
    // To `target` over `milliseconds` on the usual ease-out curve, as a layer leaves that nothing
    // springs away.
    void easeTo(double target, int milliseconds);
    // To `target` at once, for a change made outside any animation.
    void jumpTo(double target);

    // How far a spring starting at rest has gone towards its target after `seconds`: 0 at the
    // start, 1 once settled, passing 1 a little on the way when damped below critical and never
    // when damped at or above it.
    static double progress(double seconds, double response, double damping);

private:
    // Runs to `target` for `milliseconds`, `share` telling how much of the way lies behind at each
    // moment.
    void run(double target, int milliseconds, std::function<double(double seconds)> share);

    QWidget& m_owner;
    double m_response;
    double m_damping;
    double m_value = 0;
    double m_target = 0;
    QVariantAnimation m_animation;
};

} // namespace pelmot
