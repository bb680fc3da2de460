#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <vector>

class QWidget;

namespace pelmot {

class SettingsStore;

// Whether our windows that the window manager keeps (the settings, the editors, the guide, their
// dialogs) have taskbar entries, as the setting "Taskbar: Show icon" says: none while it is off,
// which leaves the tray icon as the application's one place. Each such window is given the
// setting as it comes on screen, and the shown ones at once when it changes. Main thread.
class TaskbarPresence final : public QObject {
public:
    explicit TaskbarPresence(const SettingsStore& settings, QObject* parent = nullptr);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void settingsChanged();
    void activated(QWidget& window);
    void hidden(QWidget& window);

    const SettingsStore& m_settings;
    bool m_shown;
    // Shown and not yet on screen, to be told the setting once the window manager has put them there.
    std::vector<QPointer<QWindow>> m_awaitingScreen;
    // Our windows the window manager keeps, the one that last had the keyboard first. Without
    // taskbar entries some managers pass over them when the window with the keyboard goes, so
    // the keyboard is handed on to the next of them here.
    std::vector<QPointer<QWidget>> m_byActivation;
};

} // namespace pelmot
