#include "Platform/FloatingWindows.h"

#include "Platform/KeyboardFocus.h"
#include "Platform/WindowHints.h"

#include <QEvent>

namespace pelmot::platform::FloatingWindows {

namespace {

// What a window manager would do for a panel it managed. Windows past it stack in the order they
// are raised, so a panel shown again must go back above whatever was raised meanwhile; and nothing
// gives such a panel the keyboard when the user clicks it.
class PanelKeeper final : public QObject {
public:
    PanelKeeper(QWidget& window, bool focusOnPress)
        : QObject(&window)
        , m_window(window)
        , m_focusOnPress(focusOnPress)
    {
        setObjectName(name());
        window.installEventFilter(this);
    }

    static QString name() { return QStringLiteral("pelmot-panel-keeper"); }

    void takeKeyboard()
    {
        if (!m_window.isActiveWindow())
            m_keyboardOwner = KeyboardFocus::system().holder();
        m_window.activateWindow();
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            m_window.raise();
        } else if (event->type() == QEvent::MouseButtonPress && m_focusOnPress && !m_window.isActiveWindow()) {
            takeKeyboard();
        } else if (event->type() == QEvent::WindowDeactivate && !m_window.isHidden()) {
            // The user went on elsewhere, not the panel away; it has nothing to give back.
            m_keyboardOwner.reset();
        } else if (event->type() == QEvent::Hide && m_keyboardOwner) {
            // Some window managers leave the keyboard with nobody once a panel that had it goes.
            KeyboardFocus::system().giveTo(*m_keyboardOwner);
            m_keyboardOwner.reset();
        }
        return false;
    }

private:
    QWidget& m_window;
    bool m_focusOnPress;
    // The window that had the keyboard before a press gave it to the panel.
    std::optional<uint32_t> m_keyboardOwner;
};

} // namespace

void setUp(QWidget& widget, Qt::WindowFlags extra)
{
    widget.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                          | Qt::X11BypassWindowManagerHint | extra);
    widget.setAttribute(Qt::WA_ShowWithoutActivating);
    widget.setAttribute(Qt::WA_AlwaysShowToolTips);
}

void configure(QWidget& widget, bool focusable)
{
    setUp(widget, focusable ? Qt::WindowFlags() : Qt::WindowDoesNotAcceptFocus);
    widget.setAttribute(Qt::WA_TranslucentBackground);
    // A closed panel only hides; its owner decides when it goes.
    widget.setAttribute(Qt::WA_DeleteOnClose, false);
    WindowHints::system().showOnAllDesktops(widget);
    new PanelKeeper(widget, focusable);
}

void keepFocusable(QWidget& widget) { new PanelKeeper(widget, true); }

void takeKeyboard(QWidget& widget)
{
    auto* keeper = static_cast<PanelKeeper*>(widget.findChild<QObject*>(PanelKeeper::name(), Qt::FindDirectChildrenOnly));
    if (!keeper)
        keeper = new PanelKeeper(widget, false);
    keeper->takeKeyboard();
}

} // namespace pelmot::platform::FloatingWindows
