#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "CaptureKit/AfterCaptureActions.h"
#include "Platform/Geometry.h"
#include "Quillmark/Shell/AppCommand.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace pelmot {

class CaptureHistoryStore;
class CloudStore;
class DesktopIconsController;
class HistoryOverlayController;
class PinController;
class QuickAccessController;
class RecordingSession;
class SettingsStore;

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
    bool isBusy() const;

    void editVideo(const CaptureMedia& media);
    // Opens a capture in the annotation editor with the coordinator's editor callbacks.
    void annotate(const CaptureMedia& media);

    // The one error alert of the capture workflows.
    static void present(const QString& message, bool offerPrivacySettings = false);
    // The frame of the screen under the mouse pointer, else the primary screen's.
    static Rect activeScreenFrame();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace pelmot
