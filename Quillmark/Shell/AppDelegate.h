#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "Quillmark/Shared/AppCommand.h"
#include "Quillmark/Shell/LaunchOptions.h"
#include "Quillmark/Shell/RecentThumbnails.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace pelmot {

class CaptureCoordinator;
class CaptureHistoryStore;
class MainMenu;
class RecordingSession;
class SettingsStore;
class SettingsTabController;
class ShortcutStore;
class StatusItem;
class SystemScreenshotShortcuts;
class TaskbarPresence;
class Updater;
class UrlCommandHandler;
enum class StatusMenuAction;
struct StatusMenuState;

// Owns the application's long-lived parts for the whole run and wires them together at launch:
// the settings, the shortcuts, the capture history, the updater and the capture coordinator.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // Builds the stores; shows and registers nothing.
    explicit AppDelegate(LaunchOptions options, QObject* parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    // Asked before a Quit ends the application: the editors with unsaved changes ask the user.
    QCoro::Task<bool> windowsAgreeToQuit();
    // What is still being made is finished before the application ends: a running recording is
    // stopped and listed, and the edits nobody could be asked about are kept as new captures.
    // Returns once they are; the termination comes after.
    QCoro::Task<> finishBeforeQuit();
    void applicationWillTerminate();

    // A request handed over by a second `pelmot` process: its whole command line. One that asks
    // for nothing opens the settings window.
    void handleForwardedArguments(const QStringList& arguments);
    void handleURL(const QString& url);

    // A command from a shortcut, a menu or a URL: settings open here, the rest is the
    // coordinator's.
    void runCommand(AppCommand command);
    void openSettings();
    void openSettings(const QString& tab);

    SettingsStore& settings() const { return *m_settings; }
    ShortcutStore& shortcuts() const { return *m_shortcuts; }
    CaptureHistoryStore& history() const { return *m_history; }
    // Created on first use.
    CaptureCoordinator& coordinator();
    StatusItem& statusItem() const { return *m_statusItem; }

    // What the status menu shows now.
    StatusMenuState statusMenuState();

private:
    void openLaunchWindows();
    // Shows the settings window; `afterActivationCheck` runs once the window's second activation
    // attempt, if one is needed, is over.
    void presentSettings(std::function<void()> afterActivationCheck);
    void startTrayAndServices();
    void loadHistory();
    void observeSettings();
    void observeHistory();
    void applySettings();
    void saveHistory();
    void updateStatusItem();
    void recordingChanged(RecordingSession* session);
    void refreshRecentThumbnails();
    void handleStatusMenu(StatusMenuAction action, const QVariant& payload);
    void warmUpTextRecognition();
    void runDevelopmentHooks();
    std::optional<CaptureMedia> media(const QVariant& payload) const;

    LaunchOptions m_options;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<ShortcutStore> m_shortcuts;
    std::unique_ptr<CaptureHistoryStore> m_history;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<CaptureCoordinator> m_coordinator;
    std::unique_ptr<MainMenu> m_mainMenu;
    std::unique_ptr<StatusItem> m_statusItem;
    std::unique_ptr<TaskbarPresence> m_taskbarPresence;
    std::unique_ptr<UrlCommandHandler> m_urlCommands;
    // The desktop's own screenshot keys, looked up when the settings window is first made.
    std::unique_ptr<SystemScreenshotShortcuts> m_screenshotShortcuts;
    // Made at the first request and kept for the run; closing it only hides it.
    QPointer<SettingsTabController> m_settingsWindow;
    RecentThumbnails m_recentThumbnails;
    bool m_settingsReactionQueued = false;
    bool m_historyReactionQueued = false;
};

} // namespace pelmot
