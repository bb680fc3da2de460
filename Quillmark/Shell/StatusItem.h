#pragma once

#include "Platform/TrayPanel.h"
#include "Quillmark/Shell/StatusMenuView.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace pelmot {

class RecordingSession;

// The tray icon: the status menu while idle, the recording's control while a recording exists.
// A tray icon has no title, so the recorded time goes into its tool tip.
class StatusItem : public QObject {
    Q_OBJECT
public:
    struct Sources {
        std::function<StatusMenuState()> menuState;
        std::function<QHash<QUrl, QImage>()> thumbnails;
        std::function<bool()> updateReady = [] { return false; };
        // What the tray around the icon's place (Qt's global coordinates; empty where unknown) looks like.
        std::function<platform::TrayBackdrop(const QRect&)> backdrop = platform::TrayPanel::backdrop;
        StatusMenuView::Handler handle;
    };

    static constexpr auto positionKey = "NSStatusItem Preferred Position QuillmarkStatusItem";

    explicit StatusItem(Sources sources, QObject* parent = nullptr);
    ~StatusItem() override;

    // Creates or removes the tray icon: it exists while the icon is switched on or a recording runs.
    void update(bool showMenuBarIcon, RecordingSession* recording);
    // The idle or update-ready image and the status menu, unless a recording is shown.
    void showIdleIcon();
    // Switches into the recording look for `session`, or back when it is null.
    void recordingChanged(RecordingSession* session, bool showRecordingTime);

    bool exists() const { return m_trayIcon != nullptr; }
    QSystemTrayIcon* trayIcon() const { return m_trayIcon.get(); }
    QMenu& menu() const { return *m_menu; }
    // The menu as it reads now, rebuilt from the stores.
    void rebuildMenu();

private:
    // The tool tip while recording, " 1:05" style time included when asked for.
    QString recordingToolTip() const;
    void refreshRecording();
    void activated(int reason);
    void showRecordingMenu();
    // Draws the idle icon again when the tray or its panel now calls for another colour.
    void followPanel();
    QColor panelTint() const;

    Sources m_sources;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    std::unique_ptr<QTimer> m_recordingTimer;
    // A panel announces no change of its colour, so the icon looks again now and then.
    QTimer* m_panelTimer;
    QColor m_tint;
    QPointer<RecordingSession> m_recording;
    bool m_showRecordingTime = false;
    QString m_recordingSymbol;
};

} // namespace pelmot
