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
    // `frame` is its screen's frame in global points; `frozen` whether it paints frozen pictures,
    // which cover all of it. It paints no selection until `attach`.
    SelectionView(const Rect& frame, bool frozen, QWidget* parent = nullptr);

    // Paints another selection on the same screen, from scratch. `plain` tells that the window
    // shows the plain picture wherever the view draws nothing: the frozen picture the display
    // server fills it with at every exposure, or, translucent, nothing, as `detach` left it in a
    // window kept on the server. The first paint is then of the decorations alone where they
    // start over the plain picture.
    void attach(SelectionController& controller, std::optional<Backdrop> frozen, bool plain);
    // Whether the first paint for `controller` shows only decorations over the plain picture, which
    // a window filled by the server can then leave out.
    static bool startsOverPlainPicture(const SelectionController& controller);
    // Lets go of the selection and of the frozen picture, which may hold memory the next screen
    // grab wants back. A translucent view clears what the selection drew.
    void detach();
    // Loads the fonts the view draws with, caches the glyphs of the pointer's label and draws a
    // magnifier once, all of which the first paint would otherwise wait for.
    static void prepareDrawing();

    // What the view shows that depends on the pointer and the rectangle, in its own pixels (y
    // down): `area` is filled evenly inside (the rectangle, the hovered window), `marks` are drawn
    // over or around it (edges, handles, label, lines, magnifier, hint). Everything else looks the
    // same for a given phase.
    struct Decorations {
        QRegion area;
        QRegion marks;
    };
    Decorations decorations() const;
    // The pixels that can differ between two pictures: the marks of both, and what lies in one
    // area but not in the other.
    static QRegion changed(const Decorations& before, const Decorations& after);

    // Repaints what changed since the last call, or everything when the phase changed.
    void redraw();
    // What the last `redraw` asked to repaint.
    const QRegion& lastRedraw() const { return m_lastRedraw; }
    // Over a window the server fills, everything painted or asked to be since `attach`: elsewhere
    // the window shows the right pixels, while the view's buffer holds those of an earlier
    // selection.
    const QRegion& drawn() const { return m_drawn; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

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
    // Whether the pointer, at `local`, is on this view's screen: only that view draws its label.
    bool holdsPointer(QPointF local) const;
    Point globalPointer(const QMouseEvent* event) const;
    std::optional<QRectF> magnifierCircle(QPointF pointer) const;
    QRect hintRect(const QString& text) const;
    QString hintText() const;

    QPointer<SelectionController> m_controller;
    std::optional<Backdrop> m_frozen;
    Rect m_frame;
    Decorations m_painted;
    State m_paintedState;
    QRegion m_lastRedraw;
    QRegion m_drawn;
    const bool m_translucent;
    // Whether the window showed the plain picture outside what is painted since `attach`, and
    // whether the server fills it with the frozen one.
    bool m_plain = false;
    bool m_filled = false;
    int m_clickCount = 1;
};

} // namespace pelmot
