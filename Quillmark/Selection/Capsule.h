#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QWidget>

#include <functional>

namespace pelmot {

// How a capsule looks: its fill, the font and foreground its label inherits, the room around the
// label and the least height.
struct CapsuleStyle {
    QColor fill;
    QColor foreground;
    QFont font;
    int horizontalPadding = 0;
    int verticalPadding = 0;
    int minimumHeight = 0;
};

// A font of the interface's family at `pixelSize` and `weight`.
QFont capsuleFont(int pixelSize, QFont::Weight weight);

// The capsule that fills `box`: its shorter sides are half circles.
QPainterPath capsulePath(const QRectF& box);

// Cuts the top-level `window` to the capsules it shows (labels and buttons), so that a window of
// its own whose capsules stand on clear room reaches a screen without a compositing manager as
// those capsules rather than as a black box. It is cut again whenever its size changes, as it does
// when a capsule comes or goes.
void cutToCapsules(QWidget& window);

// A label on a capsule; the capsule neither takes nor blocks anything but its own area.
class CapsuleLabel final : public QWidget {
    Q_OBJECT
public:
    // Takes `label` as its child.
    CapsuleLabel(const CapsuleStyle& style, QWidget* label, QWidget* parent = nullptr);

    QWidget* label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CapsuleStyle m_style;
    QWidget* m_label;
};

// A borderless button drawn as a capsule around its label. Only a press and release inside the
// capsule click it, so the corners of its box let clicks fall through to nothing.
class CapsuleButton : public QAbstractButton {
    Q_OBJECT
public:
    // Takes `label` as its child; `action` runs once per click.
    CapsuleButton(const CapsuleStyle& style, QWidget* label, std::function<void()> action, QWidget* parent = nullptr);

    QWidget* label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool hitButton(const QPoint& position) const override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CapsuleStyle m_style;
    QWidget* m_label;
};

} // namespace pelmot
