#pragma once

#include "Platform/Geometry.h"
#include "Quillmark/Selection/Backdrop.h"

#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <optional>

namespace pelmot {

class SelectionController;

// Paints the running selection on one screen: the frozen picture, the hovered window, the
// rectangle with its dimmed surroundings, border and handles, the pointer's label, crosshair,
// magnifier and hint. It keeps no selection state: everything is read from the controller at
// paint time, and every mouse and key event goes to the controller.
class SelectionView final : public QWidget {
    Q_OBJECT
public:
    // `frame` is its screen's frame in global points.
    SelectionView(SelectionController& controller, std::optional<Backdrop> frozen, const Rect& frame,
                  QWidget* parent = nullptr);

    // Repaints what differs from the last paint: the parts around the old and the new rectangle,
    // label, lines and magnifier, or everything when the phase changed.
    void redraw();

    // The parts of the view whose picture depends on the pointer and the rectangle, in the view's
    // own pixels (y down). Everything outside them looks the same for a given phase.
    QRegion decorations() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    struct State {
        int phase = -1;
        bool windowMode = false;
        bool hasSelection = false;
        bool operator==(const State&) const = default;
    };
    State state() const;
    void paintArea(QPainter& painter, const QRect& area);
    void drawAdjusting(QPainter& painter, const QRectF& local);
    void drawLabel(QPainter& painter, const QStringList& lines, QPointF at);
    void drawChoosing(QPainter& painter);
    void drawMagnifier(QPainter& painter);
    void drawHint(QPainter& painter, const QString& text);
    QRectF toLocal(const Rect& rect) const;
    QPointF toLocal(Point p) const;
    Point globalPointer(const QMouseEvent* event) const;
    std::optional<QRectF> magnifierCircle(QPointF pointer) const;
    QRect hintRect(const QString& text) const;
    QString hintText() const;

    QPointer<SelectionController> m_controller;
    std::optional<Backdrop> m_frozen;
    Rect m_frame;
    QRegion m_painted;
    State m_paintedState;
    int m_clickCount = 1;
};

} // namespace pelmot
