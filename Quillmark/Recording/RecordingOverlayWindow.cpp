#include "Quillmark/Recording/RecordingOverlayWindow.h"

#include "Platform/CoordinateSpace.h"
#include "Platform/FloatingWindows.h"
#include "Platform/Screens.h"
#include "Platform/WindowHints.h"

#include <QMouseEvent>
#include <QWidget>

#include <optional>

namespace pelmot::RecordingOverlayWindow {

namespace {

void configure(QWidget& window, Qt::WindowFlags extra)
{
    platform::FloatingWindows::setUp(window, Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint | extra);
    window.setAttribute(Qt::WA_TranslucentBackground);
    // Closing only hides; the owner decides when the window goes.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
}

// Made where the window is placed: a native window that Qt had to move or resize before its first
// showing would get a compositing manager's shadow, and Qt reads the size of a window it sees
// mapped back from the display server.
void createNativeWindow(QWidget& window)
{
    window.winId();
    platform::WindowHints::system().showOnAllDesktops(window);
    platform::WindowHints::system().introduceToCompositor(window);
}

// Moves its window with the pointer from a left press on the window itself until the release.
class BackgroundDrag final : public QObject {
public:
    explicit BackgroundDrag(QWidget& window)
        : QObject(&window)
        , m_window(window)
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        const auto* mouse = dynamic_cast<QMouseEvent*>(event);
        if (!mouse)
            return false;
        const QPoint global = mouse->globalPosition().toPoint();
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton)
            m_offset = global - m_window.frameGeometry().topLeft();
        else if (event->type() == QEvent::MouseMove && m_offset && (mouse->buttons() & Qt::LeftButton))
            m_window.move(global - *m_offset);
        else if (event->type() == QEvent::MouseButtonRelease)
            m_offset.reset();
        return false;
    }

private:
    QWidget& m_window;
    std::optional<QPoint> m_offset;
};

} // namespace

void makeDraggable(QWidget& window) { new BackgroundDrag(window); }

void configureClickThrough(QWidget& window)
{
    configure(window, Qt::WindowTransparentForInput);
    window.setAttribute(Qt::WA_TransparentForMouseEvents);
}

void configurePanel(QWidget& window) { configure(window, {}); }

void place(QWidget& window, const Rect& frame)
{
    const bool created = window.internalWinId() != 0;
    window.setGeometry(toQtRect(frame, platform::Screens::primaryHeight()).toRect());
    if (!created)
        createNativeWindow(window);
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
