#include "Quillmark/Capture/Countdown.h"

#include "Platform/CoordinateSpace.h"
#include "Platform/PreciseSleep.h"
#include "Quillmark/Capture/CaptureScreens.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <chrono>

namespace pelmot {

CountdownPanel::CountdownPanel(int value)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_value(value)
{
    setObjectName(QStringLiteral("CountdownPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
}

void CountdownPanel::setValue(int value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void CountdownPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 28, 28);
    painter.fillPath(background, QColor(0, 0, 0, int(0.6 * 255)));
    QFont font = this->font();
    font.setPointSizeF(76);
    font.setWeight(QFont::DemiBold);
    font.setStyleHint(QFont::SansSerif);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, QString::number(m_value));
}

void CountdownPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        m_cancelled = true;
    event->accept();
}

void CountdownPanel::mousePressEvent(QMouseEvent* event)
{
    m_cancelled = true;
    event->accept();
}

namespace Countdown {

QCoro::Task<bool> run(int seconds, Rect on, std::function<void()> tick)
{
    using namespace std::chrono_literals;
    if (seconds <= 0)
        co_return true;

    CountdownPanel panel(seconds);
    const Rect frame(on.midX() - panelSide / 2.0, on.midY() - panelSide / 2.0, panelSide, panelSide);
    panel.setGeometry(toQtRect(frame, CaptureScreens::primaryHeight()).toRect());
    panel.show();
    panel.raise();
    panel.activateWindow();
    panel.setFocus();

    int remaining = seconds;
    if (tick)
        tick();
    int steps = 0;
    for (;;) {
        co_await platform::sleepPrecisely(100ms);
        if (panel.isCancelled()) {
            panel.close();
            co_return false;
        }
        if (++steps < 10)
            continue;
        if (remaining < 2) {
            panel.close();
            co_return true;
        }
        panel.setValue(--remaining);
        if (tick)
            tick();
        steps = 0;
    }
}

} // namespace Countdown

} // namespace pelmot
