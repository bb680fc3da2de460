#pragma once

#include "Platform/WindowHints.h"

namespace pelmot::platform::x11 {

// Window manager hints as EWMH properties, set on the window before it is mapped, which is when a
// window manager reads them; a fill as the window's background, which the server paints itself;
// geometry and shapes in the server's pixels;
// stacking of the windows past the window manager as a plain request to the server.
class X11WindowHints final : public WindowHints {
public:
    void showOnAllDesktops(QWidget& window) override;
    void fillByServer(QWidget& window, const QColor& colour) override;
    void placeInPixels(QWidget& window, const QRect& geometry, const QRegion& shape) override;
    void keepAboveDesktop(QWidget& window) override;
    void showInTaskbar(QWidget& window, bool shown) override;
    void stackBelow(QWidget& window, QWidget& above) override;
    QList<QWidget*> backToFront(QList<QWidget*> windows) override;
    void introduceToCompositor(QWidget& window) override;
    void limitInput(QWidget& window, const QRegion& region) override;
    void cutTo(QWidget& window, const std::optional<QRegion>& pixels) override;
};

} // namespace pelmot::platform::x11
