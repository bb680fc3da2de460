#pragma once

#include "Quillmark/QuickAccess/PinnedWindow.h"

#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QWidget>

namespace pelmot {

// Fills a pin with its image and turns the mouse into actions on it: a drag moves it, a double
// click closes it, the wheel and a pinch resize it, a right click opens its menu.
class PinnedImageView : public QWidget {
    Q_OBJECT
public:
    // Notched wheels report 120 per notch; one notch counts as a delta of 1.
    static constexpr double wheelNotch = 120;
    static constexpr double wheelDivisor = 20;
    static constexpr double preciseDivisor = 200;

    explicit PinnedImageView(QWidget* parent);

    void setImage(const QImage& image, const PinnedWindow::Look& look);
    // The points of the pin's picture that take the pointer: its rounded corners are left out.
    static QRegion shape(QSize size, bool roundedCorners);
    // The same outline, smooth, as the picture is clipped to.
    static QPainterPath outline(QSizeF size, bool roundedCorners);

    QPointer<PinnedWindow> owner;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    QImage m_image;
    PinnedWindow::Look m_look;
    // Where the pointer grabbed the window, relative to its top-left corner, while dragging.
    std::optional<QPointF> m_grab;
};

} // namespace pelmot
