#include "Platform/FloatingWindows.h"

#include "Platform/WindowHints.h"

#include <QEvent>

namespace pelmot::platform::FloatingWindows {

namespace {

class FocusOnPress final : public QObject {
public:
    explicit FocusOnPress(QWidget& window)
        : QObject(&window)
        , m_window(window)
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && !m_window.isActiveWindow())
            m_window.activateWindow();
        return false;
    }

private:
    QWidget& m_window;
};

// Raises the panel whenever it is shown: windows past the window manager stack in the order
// they are raised, and a panel shown again must not stay under one raised meanwhile.
class RaiseOnShow final : public QObject {
public:
    explicit RaiseOnShow(QWidget& window)
        : QObject(&window)
        , m_window(window)
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            m_window.raise();
        return false;
    }

private:
    QWidget& m_window;
};

} // namespace

Qt::WindowFlags flags(bool focusable)
{
    Qt::WindowFlags flags =
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint;
    if (!focusable)
        flags |= Qt::WindowDoesNotAcceptFocus;
    return flags;
}

void configure(QWidget& widget, bool focusable)
{
    widget.setWindowFlags(flags(focusable));
    widget.setAttribute(Qt::WA_TranslucentBackground);
    widget.setAttribute(Qt::WA_ShowWithoutActivating);
    // A closed panel only hides; its owner decides when it goes.
    widget.setAttribute(Qt::WA_DeleteOnClose, false);
    WindowHints::system().showOnAllDesktops(widget);
    new RaiseOnShow(widget);
    if (focusable)
        focusOnPress(widget);
}

void focusOnPress(QWidget& widget) { new FocusOnPress(widget); }

} // namespace pelmot::platform::FloatingWindows
