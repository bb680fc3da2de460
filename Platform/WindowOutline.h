#pragma once

#include <QObject>
#include <QPainterPath>
#include <QRegion>

#include <functional>

class QWidget;

namespace pelmot::platform {

// Keeps a translucent top-level window that paints a shape with clear corners, such as a rounded
// panel, to its outline. Under a compositing manager the window is not cut: the smooth,
// see-through edge it paints is blended over the desktop. Without one a see-through pixel shows
// black, so the window is cut to the device pixels its outline covers whole, and a curve steps by
// one pixel of the screen rather than by one point. It follows the window's size, its pixel ratio
// and a compositing manager that comes or goes. Main thread.
class WindowOutline final : public QObject {
public:
    // Owned by the top-level `window`; `outline` gives the outline in the window's points for the
    // window as it is now.
    WindowOutline(QWidget& window, std::function<QPainterPath()> outline);

    // Cuts the window again, for an outline that changed with something other than its size.
    void refresh();
    // Whether the window is cut to its outline now. A cut keeps the pixels at the outline's edge
    // that it covers whole, which the screen then shows as they are painted, see-through or not:
    // the window paints them opaque while it is cut. The window is repainted when this changes.
    bool cuts() const { return m_cuts; }

    // The pixels of an image of `pixels` that `outline`, drawn at `ratio` device pixels per point,
    // covers whole.
    static QRegion coveredPixels(const QPainterPath& outline, double ratio, QSize pixels);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
    std::function<QPainterPath()> m_outline;
    bool m_cuts = false;
};

} // namespace pelmot::platform
