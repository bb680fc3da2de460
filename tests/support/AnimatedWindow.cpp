/*
 * Repaints itself from a 16 ms timer: each tick raises a step counter, and painting works out the
 * colour and block positions from it.
 */
#include "support/AnimatedWindow.h"

#include <QPainter>

namespace pelmot::test {

AnimatedWindow::AnimatedWindow(const QRect& geometry)
{
    setFlag(Qt::FramelessWindowHint);
    setGeometry(geometry);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        ++m_step;
        update();
    });
    m_timer.start(16);
    show();
}

void AnimatedWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The hue moves 3 degrees a step and comes round after 120 steps.
    painter.fillRect(QRect(QPoint(), size()), QColor::fromHsv(m_step * 3 % 360, 160, 230));
    const int blockWidth = std::max(8, width() / 16);
    const int blockHeight = std::max(8, height() / 12);
    for (int i = 0; i < 12; ++i)
        painter.fillRect(QRect((m_step * 9 + i * blockWidth * 4 / 3) % width(), i * blockHeight, blockWidth, blockHeight),
                         Qt::black);
}

} // namespace pelmot::test
