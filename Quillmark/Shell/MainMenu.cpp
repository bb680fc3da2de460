#include "Quillmark/Shell/MainMenu.h"

#include "Localization/L10n.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>

namespace pelmot {

namespace {
// The standard editing actions go to the focused widget, as a first responder would receive them.
std::function<void()> sendToFocus(const char* slot)
{
    return [slot] {
        if (QWidget* focus = QApplication::focusWidget())
            QMetaObject::invokeMethod(focus, slot);
    };
}

std::function<void()> onActiveWindow(const std::function<void(QWidget*)>& operation)
{
    return [operation] {
        if (QWidget* window = QApplication::activeWindow())
            operation(window);
    };
}
} // namespace

MainMenu::MainMenu(std::function<void()> openSettings, QObject* parent)
    : QObject(parent)
{
    QMenu* application = addMenu(QString());
    addAction(application, L("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), std::move(openSettings));
    application->addSeparator();
    addAction(application, L("Quit Pelmot"), QKeySequence(Qt::CTRL | Qt::Key_Q), [] { QApplication::quit(); });

    QMenu* edit = addMenu(L("Edit"));
    addAction(edit, L("Undo"), QKeySequence::Undo, sendToFocus("undo"));
    addAction(edit, L("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), sendToFocus("redo"));
    edit->addSeparator();
    addAction(edit, L("Cut"), QKeySequence::Cut, sendToFocus("cut"));
    addAction(edit, L("Copy"), QKeySequence::Copy, sendToFocus("copy"));
    addAction(edit, L("Paste"), QKeySequence::Paste, sendToFocus("paste"));
    addAction(edit, L("Select All"), QKeySequence::SelectAll, sendToFocus("selectAll"));

    QMenu* window = addMenu(L("Window"));
    addAction(window, L("Close"), QKeySequence(Qt::CTRL | Qt::Key_W), onActiveWindow([](QWidget* w) { w->close(); }));
    addAction(window, L("Minimize"), QKeySequence(Qt::CTRL | Qt::Key_M), onActiveWindow([](QWidget* w) { w->showMinimized(); }));
}

QMenu* MainMenu::addMenu(const QString& title)
{
    auto* menu = new QMenu(title);
    connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
    m_menus.append(menu);
    return menu;
}

QAction* MainMenu::addAction(QMenu* menu, const QString& title, const QKeySequence& keys, std::function<void()> perform)
{
    QAction* action = menu->addAction(title);
    action->setShortcut(keys);
    // Text widgets handle their own editing keys first; these serve everything else.
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [perform = std::move(perform)] { perform(); });
    return action;
}

void MainMenu::attach(QWidget* window) const
{
    for (QMenu* menu : m_menus)
        window->addActions(menu->actions());
}

} // namespace pelmot
