#pragma once

#include <QRasterWindow>
#include <QTimer>

namespace pelmot::test {

// A frameless window that paints a new picture about 60 times a second (a colour sweep with
// moving blocks), so that every recorded frame differs from the one before.
class AnimatedWindow : public QRasterWindow {
public:
    explicit AnimatedWindow(const QRect& geometry);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};

} // namespace pelmot::test
