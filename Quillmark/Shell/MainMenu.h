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
    ~MainMenu() override;

    // The three menus in order: the application menu, "Edit" and "Window".
    const QList<QMenu*>& menus() const { return m_menus; }
    // Makes every action's key work while `window` is active; once, however often it is asked.
    void attach(QWidget* window) const;
    // Attaches the actions to every window for which `isApplicationWindow` holds as it becomes
    // active, so windows that lower modules make get the keys without knowing of this menu. In
    // those windows the keys also act under a layout without Latin letters, by the letter on the key.
    void attachToWindows(std::function<bool(const QWidget*)> isApplicationWindow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMenu* addMenu(const QString& title);
    QAction* addAction(QMenu* menu, const QString& title, const QKeySequence& keys, std::function<void()> perform);

    QList<QMenu*> m_menus;
    std::function<bool(const QWidget*)> m_isApplicationWindow;
};

} // namespace pelmot
