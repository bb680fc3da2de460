#pragma once

// The coordinator's inside, shared by its own file and the file that wires its controllers'
// callbacks. Nothing else includes it.

#include "AnnotateEditor/AnnotateWindowController.h"
#include "CaptureHistoryUI/HistoryOverlayController.h"
#include "Quillmark/Capture/CaptureCoordinator.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Capture/RecordingControl.h"
#include "Quillmark/Capture/ScreenshotWorkflows.h"
#include "Quillmark/QuickAccess/PinController.h"
#include "Quillmark/QuickAccess/QuickAccessController.h"
#include "Quillmark/Recording/TranscriptActions.h"
#include "Quillmark/Selection/DesktopIconsController.h"
#include "Quillmark/Shared/SettingsStore.h"

#include <map>

namespace pelmot {

struct CaptureCoordinator::Private {
    Private(CaptureCoordinator& q, SettingsStore& settings, CaptureHistoryStore& history);

    CaptureCoordinator& q;
    SettingsStore& settings;
    CaptureHistoryStore& history;
    QuickAccessController quickAccess;
    PinController pins;
    DesktopIconsController desktopIcons;
    CloudStore cloud;
    std::unique_ptr<HistoryOverlayController> historyOverlay;
    bool busy = false;
    std::optional<AfterCaptureActions> actionsOverride;
    CaptureServices services = CaptureServices::standard();
    ScreenshotWorkflows workflows;
    RecordingControl recording;
    TranscriptActions transcripts{TranscriptStore::shared(), services, [this] { return settings.value(); }};
    // What each command does; a command missing here does nothing.
    std::map<AppCommand, std::function<void()>> commands;

    // A capture workflow started under the busy guard: one at a time, none while a recording
    // exists. The workflow is only started once admitted.
    std::function<void()> guarded(std::function<QCoro::Task<>()> workflow);
    QCoro::Task<> busyUntilDone(QCoro::Task<> workflow);
    QCoro::Task<> withOneShotActions(AfterCaptureActions actions);
    void buildCommands();

    void installCallbacks();
    AnnotateActions editorActions(const CaptureMedia& media);
    void pinImage(const QImage& image);
    void pinFileOf(const CaptureMedia& media);
    std::optional<CaptureMedia> saveToExportLocation(const CaptureMedia& media);
    void savedFromEditor(const CaptureMedia& media, const QUrl& saved);

    void openFileInAnnotate();
    void openClipboardInAnnotate();
    void pinFile();
    void pinFromClipboard();
    void restoreRecentlyClosed();
};

} // namespace pelmot
