#pragma once

#include <QList>
#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace pelmot {

// The application's standard commands (settings, quit, editing, window) with their usual keys.
// A tray application has no menu bar of its own, so every Pelmot window attaches these actions:
// their keys then work in that window, and a window that shows a menu bar can list the menus.
class MainMenu : public QObject {
    Q_OBJECT
public:
    explicit MainMenu(std::function<void()> openSettings, QObject* parent = nullptr);

    // The three menus in order: the application menu, "Edit" and "Window".
    const QList<QMenu*>& menus() const { return m_menus; }
    // Makes every action's key work while `window` is active.
    void attach(QWidget* window) const;

private:
    QMenu* addMenu(const QString& title);
    QAction* addAction(QMenu* menu, const QString& title, const QKeySequence& keys, std::function<void()> perform);

    QList<QMenu*> m_menus;
};

} // namespace pelmot
