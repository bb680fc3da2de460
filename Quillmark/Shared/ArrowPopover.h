#pragma once

#include <QColor>
#include <QRect>
#include <QWidget>

class QPainterPath;
class QVBoxLayout;

namespace pelmot {

namespace platform {
class WindowOutline;
}

// A popup plate with an arrow on its top or bottom edge that points at what it belongs to. It
// opens on the side its owner prefers, and on the other one when the screen has room only there,
// so that it does not cover what it points at. A click anywhere else closes it. Without a
// compositing manager its shape is cut out of the window.
class ArrowPopover : public QWidget {
    Q_OBJECT
public:
    enum class Side { above, below };
    struct Look {
        int arrowHeight = 8;
        int arrowHalfWidth = 8;
        double radius = 10;
        QColor edge;
    };

    ArrowPopover(QWidget* parent, Look look);

    // Where the content goes; its margins leave room for the edge and the arrow.
    QVBoxLayout* column() const { return m_column; }
    // Shows the popover at `size` (arrow included) beside `target`, in global pixels: past its
    // top edge or its bottom edge, within `room`, with the arrow at the global x `pointAt`.
    void open(const QRect& target, int pointAt, Side preferred, QSize size, const QRect& room);
    Side side() const { return m_side; }
    // The arrow's tip, in the popover's own pixels.
    QPoint arrowTip() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPainterPath shape() const;
    // The plate with its edge line.
    QPainterPath outline() const;

    Look m_look;
    QVBoxLayout* m_column;
    Side m_side = Side::above;
    int m_arrowX = 0;
    platform::WindowOutline* m_outline = nullptr;
};

} // namespace pelmot
