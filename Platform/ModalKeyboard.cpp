/*
 * Watches the window a dialog blocks and activates the dialog again whenever that window becomes
 * active while the dialog is visible.
 */
#include "Platform/ModalKeyboard.h"

#include <QEvent>
#include <QWidget>

namespace pelmot::platform::ModalKeyboard {

namespace {

class Keeper final : public QObject {
public:
    Keeper(QWidget& dialog, QWidget& blocked)
        : QObject(&dialog)
        , m_dialog(dialog)
    {
        blocked.installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate && m_dialog.isVisible())
            m_dialog.activateWindow();
        // The event is only observed; the blocked window still handles its activation.
        return false;
    }

private:
    QWidget& m_dialog;
};

} // namespace

void keep(QWidget& dialog)
{
    // Without a parent nothing is blocked. The keeper is the dialog's child and is deleted with
    // it.
    if (QWidget* owner = dialog.parentWidget())
        new Keeper(dialog, *owner->window());
}

} // namespace pelmot::platform::ModalKeyboard
