#include "Platform/OwnedDialogs.h"

#include "Platform/WindowHints.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace pelmot::platform::OwnedDialogs {

namespace {

QWidget* windowOf(QWidget* owner)
{
    QWidget* window = owner ? owner->window() : nullptr;
    while (window && window->windowType() == Qt::Popup && window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

// Puts the floating owner below its dialog whenever the window manager has just stacked the
// dialog (when it maps it and when it activates it), and back on top when the dialog goes.
class FloatingOwnerStepDown final : public QObject {
public:
    FloatingOwnerStepDown(QWidget& dialog, QWidget& owner)
        : QObject(&dialog)
        , m_dialog(dialog)
        , m_owner(&owner)
    {
        dialog.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every panel, this owner among them, already steps down below a modal dialog.
        if (m_dialog.isModal())
            return false;
        const bool dialogStacked = (watched == m_dialog.windowHandle() && event->type() == QEvent::Expose
                                    && m_dialog.windowHandle()->isExposed())
                                || (watched == &m_dialog && event->type() == QEvent::WindowActivate);
        if (watched == &m_dialog && event->type() == QEvent::Show && m_dialog.windowHandle())
            m_dialog.windowHandle()->installEventFilter(this);
        else if (dialogStacked && m_owner && m_owner->isVisible())
            WindowHints::system().stackBelow(*m_owner, m_dialog);
        else if (watched == &m_dialog && event->type() == QEvent::Hide && m_owner && m_owner->isVisible())
            m_owner->raise();
        return false;
    }

private:
    QWidget& m_dialog;
    QPointer<QWidget> m_owner;
};

} // namespace

void attach(QWidget& dialog, QWidget* owner)
{
    QWidget* window = windowOf(owner);
    if (!window || dialog.parentWidget() == window)
        return;
    // A panel comes and goes on its own (a card closes by itself after a while), so it is not made
    // the parent that would take the dialog along.
    if (window->windowFlags().testFlag(Qt::X11BypassWindowManagerHint))
        new FloatingOwnerStepDown(dialog, *window);
    else
        dialog.setParent(window, (dialog.windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
}

} // namespace pelmot::platform::OwnedDialogs
