#include "Quillmark/Recording/RecordingOverlayWindow.h"

#include "Platform/CoordinateSpace.h"
#include "Platform/Screens.h"
#include "Platform/WindowHints.h"

#include <QWidget>

namespace pelmot::RecordingOverlayWindow {

namespace {

void configure(QWidget& window, Qt::WindowFlags extra)
{
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                          | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint | extra);
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing only hides; the owner decides when the window goes.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    platform::WindowHints::system().showOnAllDesktops(window);
}

} // namespace

void configureClickThrough(QWidget& window)
{
    configure(window, Qt::WindowTransparentForInput);
    window.setAttribute(Qt::WA_TransparentForMouseEvents);
}

void configurePanel(QWidget& window) { configure(window, {}); }

void place(QWidget& window, const Rect& frame)
{
    window.setGeometry(toQtRect(frame, platform::Screens::primaryHeight()).toRect());
}

void setShape(QWidget& window, const QRegion& visible)
{
    window.winId();
    // An empty mask would mean no mask at all, the whole window.
    if (visible.isEmpty()) {
        window.hide();
        return;
    }
    window.setMask(visible);
    if (!window.isVisible())
        window.show();
}

} // namespace pelmot::RecordingOverlayWindow
