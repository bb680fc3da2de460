#include "Quillmark/Shell/MainMenu.h"

#include "Localization/L10n.h"
#include "Platform/KeyboardLayout.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>
#include <QWindow>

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

MainMenu::~MainMenu()
{
    // The actions go with their menus, and so leave every window they were attached to.
    qDeleteAll(m_menus);
}

QMenu* MainMenu::addMenu(const QString& title)
{
    auto* menu = new QMenu(title);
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
    // A second copy of a key would make it ambiguous, and Qt then runs neither.
    if (window->actions().contains(m_menus.first()->actions().first()))
        return;
    for (QMenu* menu : m_menus)
        window->addActions(menu->actions());
}

void MainMenu::attachToWindows(std::function<bool(const QWidget*)> isApplicationWindow)
{
    m_isApplicationWindow = std::move(isApplicationWindow);
    // A window takes keys only once it is active, which it becomes before the first key arrives.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
        if (!focused)
            return;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->windowHandle() == focused && m_isApplicationWindow(window))
                attach(window);
    });
    // Key presses go to the focused widget, which may be any child of a window.
    qApp->installEventFilter(this);
}

bool MainMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !m_isApplicationWindow(widget->window()))
        return false;
    // Qt finds the keys itself when the layout has Latin letters; without them (Ukrainian alone)
    // Ctrl+Ц reaches the widget as it is, and is the W key here.
    auto* key = static_cast<QKeyEvent*>(event);
    const int latin = platform::latinKey(*key);
    if (latin == key->key() || !(key->modifiers() & Qt::ControlModifier))
        return false;
    const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(latin)));
    for (QMenu* menu : m_menus)
        for (QAction* action : menu->actions())
            if (action->isEnabled() && !action->shortcut().isEmpty() && action->shortcut() == pressed) {
                action->trigger();
                return true;
            }
    return false;
}

} // namespace pelmot
