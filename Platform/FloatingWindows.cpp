#include "Platform/FloatingWindows.h"

#include "Platform/KeyboardFocus.h"
#include "Platform/PanelsAboveOthers.h"
#include "Platform/WindowHints.h"
#include "Platform/X11/X11Connection.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWindow>

#include <utility>

namespace pelmot::platform::FloatingWindows {

namespace {

bool standsPastWindowManager(const QWidget& window)
{
    return window.isWindow() && window.windowFlags().testFlag(Qt::X11BypassWindowManagerHint);
}

constexpr char floatsAboveOurWindowsProperty[] = "pelmotFloatsAboveOurWindows";

bool floatsAboveOurWindows(const QWidget& panel) { return panel.property(floatsAboveOurWindowsProperty).toBool(); }

// The modal dialog that waits for an answer, when one shows. The window manager stacks it, and it
// can stack it only among the windows it manages, below every panel past it.
QWidget* shownModal()
{
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->isVisible() && !standsPastWindowManager(*modal) ? modal : nullptr;
}

// Puts `panels`, given from the back to the front, directly below `top`, in the same order.
void stackBelow(const QList<QWidget*>& panels, QWidget& top)
{
    QWidget* above = &top;
    for (auto panel = panels.rbegin(); panel != panels.rend(); ++panel) {
        WindowHints::system().stackBelow(**panel, *above);
        above = *panel;
    }
}

// Our modal dialogs stand above our panels, whichever road opened them: while one shows, the shown
// panels step down below it each time the window manager has stacked it (when it maps it and when
// it activates it), and come back up once it is gone. The dialog takes the keyboard as it shows,
// also from a panel that had it.
class PanelsBelowModals final : public QObject {
public:
    static void install()
    {
        static QPointer<PanelsBelowModals> installed;
        if (!installed && qApp) {
            installed = new PanelsBelowModals(qApp);
            qApp->installEventFilter(installed);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every event of the application passes here: its type is looked at first.
        if (event->type() == QEvent::Expose) {
            const auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->modality() != Qt::NonModal && window->isExposed())
                restack(true);
        } else if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Hide) {
            const auto* widget = qobject_cast<QWidget*>(watched);
            if (!widget || !widget->isWindow() || !widget->isModal())
                return false;
            if (event->type() == QEvent::Hide && widget == m_givenKeyboard)
                m_givenKeyboard = nullptr;
            restack(false);
        }
        return false;
    }

private:
    using QObject::QObject;

    void restack(bool mapped)
    {
        QList<QWidget*> panels;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (standsPastWindowManager(*window) && window->isVisible())
                panels.append(window);
        panels = WindowHints::system().backToFront(panels);
        if (QWidget* modal = shownModal()) {
            stackBelow(panels, *modal);
            m_steppedDown = true;
            // Once a showing: a user who then turns to another window is not pulled back.
            if (mapped && modal != m_givenKeyboard) {
                m_givenKeyboard = modal;
                if (!modal->isActiveWindow())
                    modal->activateWindow();
            }
        } else if (std::exchange(m_steppedDown, false)) {
            for (QWidget* panel : panels)
                panel->raise();
        }
    }

    bool m_steppedDown = false;
    // The modal that was given the keyboard as it showed.
    QPointer<QWidget> m_givenKeyboard;
};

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

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_presses) {
            if (event->type() == QEvent::MouseButtonPress && m_focusOnPress && !m_window.isActiveWindow())
                takeKeyboard();
        } else if (event->type() == QEvent::Show) {
            watchPresses();
            if (QWidget* modal = shownModal())
                stackBelow({&m_window}, *modal);
            else
                m_window.raise();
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
    // A press reaches the native window before any widget inside it, which may take it for
    // itself, as a picture that drags its pin does.
    void watchPresses()
    {
        QWindow* handle = m_window.windowHandle();
        if (!m_focusOnPress || !handle || handle == m_presses)
            return;
        handle->installEventFilter(this);
        m_presses = handle;
    }

    QWidget& m_window;
    bool m_focusOnPress;
    QPointer<QWindow> m_presses;
    // The window that had the keyboard before a press gave it to the panel.
    std::optional<uint32_t> m_keyboardOwner;
};

// A window we open stands above our panels, past the window manager as they are, which the window
// manager cannot see to: each time it is shown, once the window manager has mapped and stacked it,
// the shown panels step down below it, those that float over our windows only below one that stays
// on top. A panel shown or raised later comes back above.
class PanelsBelowOpened final : public QObject {
public:
    explicit PanelsBelowOpened(QWidget& window)
        : QObject(&window)
        , m_window(window)
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QWindow* handle = m_window.windowHandle();
        if (watched == &m_window && event->type() == QEvent::Show && handle) {
            handle->installEventFilter(this);
            m_showing = true;
        } else if (m_showing && watched == handle && event->type() == QEvent::Expose && handle->isExposed()) {
            m_showing = false;
            const bool onTop = m_window.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            QList<QWidget*> panels;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (standsPastWindowManager(*window) && window->isVisible()
                    && (onTop || !floatsAboveOurWindows(*window)))
                    panels.append(window);
            stackBelow(WindowHints::system().backToFront(panels), m_window);
        }
        return false;
    }

private:
    QWidget& m_window;
    bool m_showing = false;
};

// Hands the panel, each time it shows, to what keeps it above other programs' windows.
class KeptAboveOthers final : public QObject {
public:
    explicit KeptAboveOthers(QWidget& panel)
        : QObject(&panel)
    {
        panel.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto& panel = *static_cast<QWidget*>(watched);
            using Above = PanelsAboveOthers::Above;
            PanelsAboveOthers::system().keep(panel, floatsAboveOurWindows(panel) ? Above::ordinaryWindows : Above::otherPrograms);
        }
        return false;
    }
};

// Qt's X11 backend asks the server for a window's new opacity and leaves the request waiting until
// something else is sent, which a panel that only fades may never do: the compositing manager
// would see the fade only at its end, as the panel goes. Each change is sent at once.
class OpacitySentAtOnce final : public QObject {
public:
    explicit OpacitySentAtOnce(QWidget& panel)
        : QObject(&panel)
    {
        panel.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QWindow* handle = static_cast<QWidget*>(watched)->windowHandle();
        if (event->type() == QEvent::Show && handle && handle != m_followed) {
            m_followed = handle;
            connect(handle, &QWindow::opacityChanged, this, [] {
                if (xcb_connection_t* c = x11::connection())
                    xcb_flush(c);
            });
        }
        return false;
    }

private:
    QPointer<QWindow> m_followed;
};

} // namespace

void openAbovePanels(QWidget& window) { new PanelsBelowOpened(window); }

void setUp(QWidget& widget, Qt::WindowFlags extra)
{
    widget.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                          | Qt::X11BypassWindowManagerHint | extra);
    widget.setAttribute(Qt::WA_ShowWithoutActivating);
    widget.setAttribute(Qt::WA_AlwaysShowToolTips);
    PanelsBelowModals::install();
    new KeptAboveOthers(widget);
    new OpacitySentAtOnce(widget);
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

void floatAboveOurWindows(QWidget& widget) { widget.setProperty(floatsAboveOurWindowsProperty, true); }

void keepFocusable(QWidget& widget) { new PanelKeeper(widget, true); }

void takeKeyboard(QWidget& widget)
{
    auto* keeper = static_cast<PanelKeeper*>(widget.findChild<QObject*>(PanelKeeper::name(), Qt::FindDirectChildrenOnly));
    if (!keeper)
        keeper = new PanelKeeper(widget, false);
    keeper->takeKeyboard();
}

} // namespace pelmot::platform::FloatingWindows
