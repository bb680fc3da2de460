#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "CaptureKit/AfterCaptureActions.h"
#include "Platform/Geometry.h"
#include "Quillmark/Cloud/CloudStore.h"
#include "Quillmark/Recording/RecordingHost.h"
#include "Quillmark/Shared/AppCommand.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace pelmot {

class CaptureHistoryStore;
class DesktopIconsController;
class HistoryOverlayController;
class PinController;
class QuickAccessController;
class RecordingSession;
class SettingsStore;
struct CaptureServices;

// The hub of the capture side: runs every command, delivers captures and their after-capture
// actions, and owns the cards, pins, desktop-icon cover, cloud client and history strip. One
// instance for the whole run, on the main thread.
class CaptureCoordinator : public QObject {
    Q_OBJECT
public:
    CaptureCoordinator(SettingsStore& settings, CaptureHistoryStore& history, QObject* parent = nullptr);
    ~CaptureCoordinator() override;

    // Starts or refuses the work of a command and returns at once.
    void perform(AppCommand command);

    // Told when a recording starts (with its session) or ends (with nothing).
    std::function<void(RecordingSession*)> onRecordingChange;
    // Opens the Cloud tab of the settings window.
    std::function<void()> openCloudSettings = [] {};

    QuickAccessController& quickAccess() const;
    PinController& pins() const;
    DesktopIconsController& desktopIcons() const;
    CloudStore& cloud() const;
    HistoryOverlayController& historyOverlay() const;
    // The running recording, if any.
    RecordingSession* recording() const;
    // A capture workflow runs (a recording alone does not make the coordinator busy).
    bool isBusy() const;
    // The selection overlays, sessions, dialogs and sounds the workflows use.
    CaptureServices& services() const;
    SettingsStore& settings() const;

    void editVideo(const CaptureMedia& media);
    // Opens a capture in the annotation editor with the coordinator's editor callbacks.
    void annotate(const CaptureMedia& media);
    // History, clipboard, card, pin, editor and upload, as `actions` ask, in that order.
    void afterCapture(const CaptureMedia& media, const AfterCaptureActions& actions);
    // False while the capture's file lies in the private media folder.
    bool isSaved(const CaptureMedia& media) const;

    // Files named by another program (already resolved to their canonical path). A picture that
    // the check of outside pictures refuses is neither pinned nor shown on a card.
    void openAnnotateFile(const QString& path);
    void pinImageFile(const QString& path);
    void addQuickAccessOverlay(const QString& path);

    // Called by a recording session when it ends, with its file or with nothing.
    void recordingEnded(RecordingSession& session, std::optional<CaptureMedia> result);
    // Stops the running recording as the application ends and lists its file; returns once it is.
    QCoro::Task<> stopRecordingForQuit();
    // Starts the background transcription of a new video recording when the settings ask for it.
    void transcribeAfterRecording(const CaptureMedia& media);
    // Called by a recording session that the user restarted, once it has cancelled itself.
    void restartRecording(Rect area, bool gif, std::optional<AppMetadata> source);
    // The three above and the settings and services, for a recording session to report to.
    RecordingHost recordingHost();

    // The cloud record of the uploaded file, or nothing when it was not uploaded.
    QCoro::Task<std::optional<CloudStore::Media>> uploadToCloud(CaptureMedia media, std::optional<QUrl> exported,
                                                                bool showToast, std::function<void(double)> progress);
    // The card's context menu for a recording's transcript; none for other media.
    QMenu* quickAccessMenu(const CaptureMedia& media);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace pelmot
