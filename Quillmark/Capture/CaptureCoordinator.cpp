/*
 * Runs the application's capture commands and decides what happens to each result. perform looks a
 * command up in a table built at construction; entries that start a capture go through guarded,
 * which lets one workflow run at a time and none during a recording. Finished screenshots and
 * recordings both arrive in afterCapture, which records them in the history and then copies,
 * shows, pins, edits or uploads them. The editors and the recording report back through callbacks,
 * and those given to the video editor hold the coordinator weakly.
 */
#include "Quillmark/Capture/CaptureCoordinator.h"

#include "Quillmark/Capture/CaptureCoordinatorPrivate.h"

#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureHistory/HistoryPersistence.h"
#include "CaptureKit/AreaGeometry.h"
#include "CaptureKit/CaptureNaming.h"
#include "CaptureKit/GIFTiming.h"
#include "CaptureKit/OutsidePictures.h"
#include "CaptureKit/Screenshotter.h"
#include "Localization/ErrorDetail.h"
#include "Localization/L10n.h"
#include "Platform/AtomicFile.h"
#include "Platform/Defaults.h"
#include "Quillmark/Capture/ImageImport.h"
#include "Quillmark/Capture/RememberedAreas.h"
#include "Quillmark/Capture/ScreenshotDelivery.h"
#include "Quillmark/Cloud/CloudFollowUps.h"
#include "Quillmark/Cloud/CloudUpload.h"
#include "Quillmark/QuickAccess/Clipboard.h"
#include "Quillmark/Recording/RecordingSession.h"
#include "Quillmark/Shared/CaptureDestination.h"
#include "Quillmark/Shared/CaptureScreens.h"
#include "Quillmark/Shared/FileFailure.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "RecordingKit/VideoEditor.h"
#include "RecordingKit/VideoInfo.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace pelmot {

namespace {

// The result tells the editor whether the upload produced a record. A signed-out user gets the
// cloud settings and a false, and the upload is not taken up again after signing in. The
// coordinator is tested once, at the start; after the await only the local record is read.
QCoro::Task<bool> uploadFromVideoEditor(QPointer<CaptureCoordinator> coordinator, CaptureMedia media, QUrl exported)
{
    if (!coordinator)
        co_return false;
    if (!coordinator->cloud().isSignedIn()) {
        coordinator->openCloudSettings();
        co_return false;
    }
    // Named before awaiting: g++ 12 destroys a temporary inside a co_await expression twice.
    auto upload = coordinator->uploadToCloud(std::move(media), exported, true, [](double) {});
    const auto record = co_await upload;
    co_return record.has_value();
}

// Takes the media by value: afterCapture drops the task and returns while the upload goes on, so a
// reference to its argument could dangle.
QCoro::Task<> uploadInBackground(QPointer<CaptureCoordinator> coordinator, CaptureMedia media)
{
    if (!coordinator)
        co_return;
    auto upload = coordinator->uploadToCloud(std::move(media), std::nullopt, true, [](double) {});
    co_await upload;
}

} // namespace

// Workflows and recording get contexts rather than the coordinator's internals, and both report
// through q.afterCapture, so a screenshot and a recording are treated by the same rules. The
// callbacks reach back into an object that is still being built here, so they may run only once
// construction is complete.
CaptureCoordinator::Private::Private(CaptureCoordinator& q, SettingsStore& settings, CaptureHistoryStore& history)
    : q(q)
    , settings(settings)
    , history(history)
    , workflows(ScreenshotWorkflows::Context{
          .settings = settings,
          .desktopIcons = desktopIcons,
          .services = services,
          .defaults = platform::Defaults::standard(),
          .actionsOverride = actionsOverride,
          .afterCapture = [&q](const CaptureMedia& media, const AfterCaptureActions& actions) {
              q.afterCapture(media, actions);
          },
          .startRecording = [this](Rect area, bool gif, std::optional<AppMetadata> source,
                                   std::unique_ptr<ArmedSound> armed) {
              return recording.startRecording(area, gif, std::move(source), std::move(armed));
          },
      })
    , recording(RecordingControl::Context{
          .coordinator = q,
          .settings = settings,
          .services = services,
          .defaults = platform::Defaults::standard(),
          .busy = busy,
          .onRecordingChange = q.onRecordingChange,
          .afterCapture = [&q](const CaptureMedia& media, const AfterCaptureActions& actions) {
              q.afterCapture(media, actions);
          },
      })
{
}

// Wraps a workflow into a command that is silently ignored while another one runs or a recording
// exists. The test happens when the command is performed, not when the table is built.
std::function<void()> CaptureCoordinator::Private::guarded(std::function<QCoro::Task<>()> workflow)
{
    return [this, workflow = std::move(workflow)]() -> void {
        if (busy || recording.current())
            return;
        // Must come before workflow() is called: a QCoro task runs at once up to its first
        // suspension, so a workflow that finishes right there has already cleared the flag on
        // return, and setting it afterwards would block all later captures.
        busy = true;
        busyUntilDone(workflow());
    };
}

// Owns the task for as long as it runs, so the caller can drop what this returns.
QCoro::Task<> CaptureCoordinator::Private::busyUntilDone(QCoro::Task<> workflow)
{
    co_await std::move(workflow);
    busy = false;
}

void CaptureCoordinator::Private::buildCommands()
{
    // The override is set inside the guard, so a command that is turned away leaves the running
    // capture's actions alone.
    const auto oneShot = [this](AfterCaptureActions actions) {
        return guarded([this, actions] { return withOneShotActions(actions); });
    };
    // Entries without guarded run even while a capture or recording is under way. The two
    // recording commands need that: toggle has to be reachable during a recording, when guarded
    // ignores its command.
    commands = {
        {AppCommand::allInOne, guarded([this] { return workflows.allInOne(); })},
        {AppCommand::captureArea, guarded([this] { return workflows.screenshotFromSelection(false); })},
        {AppCommand::captureAreaCopy, oneShot({.copyToClipboard = true})},
        {AppCommand::captureAreaSave, oneShot({.save = true})},
        {AppCommand::captureAreaAnnotate, oneShot({.openEditor = true})},
        {AppCommand::captureAreaPin, oneShot({.pin = true})},
        {AppCommand::captureAreaUpload, oneShot({.upload = true})},
        {AppCommand::capturePreviousArea, [this] {
             // Remembered under another screen layout or scale, the area may reach past its screen.
             const auto remembered = RememberedAreas::lastArea(platform::Defaults::standard());
             const auto area = remembered ? AreaGeometry::place(*remembered, CaptureScreens::frames()) : std::nullopt;
             // With nothing remembered, or no place for it on the present screens, the command
             // becomes an ordinary area selection. Both branches end in a guarded command, so this
             // entry needs no guard of its own.
             if (!area)
                 q.perform(AppCommand::captureArea);
             else
                 guarded([this, area = *area] { return workflows.previousArea(area); })();
         }},
        {AppCommand::captureFullscreen, guarded([this] { return workflows.fullscreen(); })},
        {AppCommand::captureWindow, guarded([this] { return workflows.screenshotFromSelection(true); })},
        {AppCommand::selfTimer, guarded([this] { return workflows.selfTimer(std::nullopt); })},
        {AppCommand::scrollingCapture, guarded([this] { return workflows.scrollingFromSelection(); })},
        {AppCommand::captureText, guarded([this] { return workflows.textFromSelection(std::nullopt); })},
        {AppCommand::captureTextLineBreaks, guarded([this] { return workflows.textFromSelection(true); })},
        {AppCommand::captureTextSingleLine, guarded([this] { return workflows.textFromSelection(false); })},
        {AppCommand::recordScreen, [this] { recording.toggle(); }},
        {AppCommand::recordGIF, [this] { recording.toggle(); }},
        {AppCommand::toggleDesktopIcons, [this] {
             if (desktopIcons.isHidden())
                 desktopIcons.show();
             else
                 desktopIcons.hide();
         }},
        {AppCommand::openHistory, [this] {
             if (historyOverlay->isOpen())
                 historyOverlay->close();
             else
                 historyOverlay->open();
         }},
        {AppCommand::restoreRecentlyClosed, [this] { restoreRecentlyClosed(); }},
        {AppCommand::openAnnotate, [this] { openFileInAnnotate(); }},
        {AppCommand::openFromClipboard, [this] { openClipboardInAnnotate(); }},
        {AppCommand::pinFromClipboard, [this] { pinFromClipboard(); }},
        {AppCommand::pinFromFile, [this] { pinFile(); }},
        // Settings belong to the application, which opens them without asking the coordinator.
    };
}

// The override spans exactly one selection and is cleared when the awaited workflow ends, so a
// later capture does not inherit it. Call it only through guarded; otherwise a second capture
// could start in between and meet the first one's actions.
QCoro::Task<> CaptureCoordinator::Private::withOneShotActions(AfterCaptureActions actions)
{
    actionsOverride = actions;
    co_await workflows.screenshotFromSelection(false);
    actionsOverride.reset();
}

// Corners, shadow and border are read from the settings at the moment of pinning.
void CaptureCoordinator::Private::pinImage(const QImage& image)
{
    const CaptureSettings& current = settings.value();
    pins.pin(image, current.pinnedRoundedCorners, current.pinnedShadow, current.pinnedBorder);
}

// Reads the picture back from the media's file; if that yields no image, nothing is pinned and
// nothing is said.
void CaptureCoordinator::Private::pinFileOf(const CaptureMedia& media)
{
    if (const auto image = OutsidePictures::fromFile(media.url.toLocalFile()))
        pinImage(*image);
}

// Brings history and quick access in line with what the video editor wrote. A new file gets a
// record of its own and the old record stays; saving over the opened file only corrects the length
// in the existing record. The card changes to the saved file in both cases.
void CaptureCoordinator::Private::savedFromEditor(const CaptureMedia& media, const QUrl& saved)
{
    CaptureMedia copy = media;
    copy.url = saved;
    // A trim changes the length, and a GIF made of a video has a length of its own; the records
    // follow the file that now lies there.
    const QString path = saved.toLocalFile();
    // The GIF reader is asked first and the video reader only if it finds no length. If neither
    // does, the copy keeps the old duration.
    auto seconds = GIFTiming::duration(path);
    if (!seconds)
        seconds = VideoInfo::duration(path);
    if (seconds)
        copy.duration = CaptureNaming::duration(*seconds);
    if (saved != media.url) {
        history.add(copy);
    } else if (seconds) {
        // The history's own record may have changed while the editor was open (an upload's link).
        for (CaptureMedia listed : history.allMedia()) {
            // The loop variable is a copy, so the new length counts only through update. Changing
            // the listed record instead of storing our copy keeps what was added to it meanwhile.
            if (listed.url == saved) {
                listed.duration = copy.duration;
                history.update(listed);
                break;
            }
        }
    }
    quickAccess.replace(media, copy);
}

// Moves the capture's file into the export folder and returns the media with its new address.
// Failures are presented here, so a caller that gets nothing needs no message of its own.
std::optional<CaptureMedia> CaptureCoordinator::Private::saveToExportLocation(const CaptureMedia& media)
{
    const CaptureSettings& current = settings.value();
    const QString failed = L("Save failed");
    const auto folder = CaptureDestination::folder(current, true);
    if (!folder) {
        services.present(folder.error().titled(failed));
        return std::nullopt;
    }
    const QFileInfo file(media.url.toLocalFile());
    // Only the last suffix is split off: "shot.2.png" gives the name "shot.2" and the suffix
    // "png".
    const QUrl target = CaptureNaming::uniqueURL(current.saveFolder, file.completeBaseName(), file.suffix());
    QFile moving(file.filePath());
    // QFile::rename never replaces an existing file, so a name taken meanwhile fails the move
    // instead of destroying someone's file.
    if (!moving.rename(target.toLocalFile())) {
        const QString sentence = L("“%@” couldn’t be moved to %@", file.fileName(), *folder);
        services.present(
            CaptureError(withDetail(sentence, fileFailureReason(moving.errorString(), *folder, file.filePath()))).titled(failed));
        return std::nullopt;
    }
    platform::takeModeOfPlace(target.toLocalFile());
    CaptureMedia moved = media;
    moved.url = target;
    // Reached only after the move has succeeded; a failed one leaves the history pointing at the
    // file where it still lies.
    history.remove(media);
    history.add(moved);
    return moved;
}

void CaptureCoordinator::Private::openFileInAnnotate()
{
    const auto path = services.chooseImageFile();
    if (path)
        q.openAnnotateFile(*path);
}

void CaptureCoordinator::Private::pinFile()
{
    const auto path = services.chooseImageFile();
    if (path)
        q.pinImageFile(*path);
}

// An image from the clipboard has no file yet, so it is imported first and then enters the history
// and the editor as a capture. An empty clipboard only beeps; a failed import is presented.
void CaptureCoordinator::Private::openClipboardInAnnotate()
{
    const auto image = ImageImport::fromClipboard();
    if (!image) {
        services.beep();
        return;
    }
    const auto media = ScreenshotDelivery::importImage(*image, settings, services);
    if (!media) {
        services.present(media.error());
        return;
    }
    // The import can succeed without a media, which is no error: there is nothing to open and
    // nothing to report.
    if (!*media)
        return;
    history.add(**media);
    q.annotate(**media);
}

// Pins straight from memory: unlike opening the clipboard in the editor, this creates no media and
// no history record.
void CaptureCoordinator::Private::pinFromClipboard()
{
    const auto image = ImageImport::fromClipboard();
    if (!image) {
        services.beep();
        return;
    }
    pinImage(*image);
}

// Takes the entry out of quick access's own list, so repeated commands walk backwards: with A, B
// and C in the list, the first shows C and the next one B. An empty list beeps.
void CaptureCoordinator::Private::restoreRecentlyClosed()
{
    QList<CaptureMedia>& closed = quickAccess.recentlyClosed();
    if (closed.isEmpty()) {
        services.beep();
        return;
    }
    const CaptureMedia media = closed.takeLast();
    quickAccess.show(media);
}

CaptureCoordinator::CaptureCoordinator(SettingsStore& settings, CaptureHistoryStore& history, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>(*this, settings, history))
{
    d->installCallbacks();
    // The table's closures call back into the coordinator, whose methods read d, so it is filled
    // only now that d is set.
    d->buildCommands();
}

// This setting belongs to the Screenshotter class, not to an object, so it would outlast the
// coordinator. The destructor's body runs before the members go, so it is emptied while d still
// exists.
CaptureCoordinator::~CaptureCoordinator() { Screenshotter::setPanelsAside({}); }

// A command without an entry in the table does nothing.
void CaptureCoordinator::perform(AppCommand command)
{
    if (const auto it = d->commands.find(command); it != d->commands.end())
        it->second();
}

QuickAccessController& CaptureCoordinator::quickAccess() const { return d->quickAccess; }
PinController& CaptureCoordinator::pins() const { return d->pins; }
DesktopIconsController& CaptureCoordinator::desktopIcons() const { return d->desktopIcons; }
CloudStore& CaptureCoordinator::cloud() const { return d->cloud; }
HistoryOverlayController& CaptureCoordinator::historyOverlay() const { return *d->historyOverlay; }
RecordingSession* CaptureCoordinator::recording() const { return d->recording.current(); }
bool CaptureCoordinator::isBusy() const { return d->busy; }
CaptureServices& CaptureCoordinator::services() const { return d->services; }
SettingsStore& CaptureCoordinator::settings() const { return d->settings; }

void CaptureCoordinator::editVideo(const CaptureMedia& media)
{
    QPointer<CaptureCoordinator> weak(this);
    VideoEditor::open(
        media.url,
        [weak, media](const QUrl& saved) {
            // The media is the one the editor was opened with, however often it saves.
            // savedFromEditor compares against it to tell saving over the original from exporting
            // to another file.
            if (weak)
                weak->d->savedFromEditor(media, saved);
        },
        [weak, media](QUrl exported) { return uploadFromVideoEditor(weak, media, std::move(exported)); });
}

void CaptureCoordinator::annotate(const CaptureMedia& media)
{
    AnnotateWindowController::open(media.url, d->editorActions(media));
}

// The actions are independent of each other, so one capture can be copied, shown and uploaded at
// once. The history comes first and depends on no action, so a capture with none of them chosen is
// still recorded.
void CaptureCoordinator::afterCapture(const CaptureMedia& media, const AfterCaptureActions& actions)
{
    d->history.add(media);
    if (actions.copyToClipboard)
        Clipboard::copy(media);
    if (actions.showQuickAccess)
        d->quickAccess.show(media);
    const bool screenshot = media.kind() == CaptureMedia::Kind::screenshot;
    // Pinning loads the file as a still picture, so recordings are left out even when the action
    // is on.
    if (actions.pin && screenshot)
        d->pinFileOf(media);
    // Whatever is not a screenshot goes to the video editor, GIF recordings included.
    if (actions.openEditor) {
        if (screenshot)
            annotate(media);
        else
            editVideo(media);
    }
    // Without a sign-in the upload is skipped quietly, whereas the video editor's upload button
    // opens the cloud settings. Here the user may have asked for nothing but a capture.
    if (actions.upload && d->cloud.isSignedIn())
        uploadInBackground(QPointer<CaptureCoordinator>(this), media);
}

// Judged by place alone: a file counts as saved once it lies outside the folder where the history
// keeps its media.
bool CaptureCoordinator::isSaved(const CaptureMedia& media) const
{
    return !CaptureScreens::isInsideFolder(media.url.toLocalFile(), HistoryPersistence::mediaFolder());
}

// The file is opened where it lies, with the present time as its capture date. No history record
// is made here, in contrast to an image from the clipboard.
void CaptureCoordinator::openAnnotateFile(const QString& path)
{
    annotate(CaptureMedia(QUrl::fromLocalFile(path), QDateTime::currentDateTime()));
}

void CaptureCoordinator::pinImageFile(const QString& path)
{
    if (const auto image = OutsidePictures::fromFile(path))
        d->pinImage(*image);
}

// Shows a file from outside as a card, without adding it to the history. Videos are let through by
// their kind; other files must have a picture format that can be recognised.
void CaptureCoordinator::addQuickAccessOverlay(const QString& path)
{
    CaptureMedia media(QUrl::fromLocalFile(path), QDateTime::currentDateTime());
    // A card's thumbnail and buttons take anything but a video for a picture. The request may come
    // from another program after the user allowed it, so a refusal is said, as the editor says it.
    if (media.kind() != CaptureMedia::Kind::video && !OutsidePictures::fileFormat(path)) {
        d->services.present(CaptureError(L("Can’t open %@.", QFileInfo(path).fileName())).titled(L("Add to Quick Access Overlay")));
        return;
    }
    d->quickAccess.show(media);
}

void CaptureCoordinator::recordingEnded(RecordingSession& session, std::optional<CaptureMedia> result)
{
    d->recording.ended(session, std::move(result));
}

QCoro::Task<> CaptureCoordinator::stopRecordingForQuit()
{
    return d->recording.stopForQuit();
}

void CaptureCoordinator::transcribeAfterRecording(const CaptureMedia& media)
{
    d->transcripts.transcribeAfterRecording(media);
}

void CaptureCoordinator::restartRecording(Rect area, bool gif, std::optional<AppMetadata> source)
{
    d->recording.restart(area, gif, std::move(source));
}

// Gives a recording session its way back to the coordinator as a set of functions. They hold a
// plain pointer to this object, so the host must not be used after the coordinator is gone.
RecordingHost CaptureCoordinator::recordingHost()
{
    return RecordingHost{
        .owner = this,
        .settings = [this]() -> SettingsStore& { return settings(); },
        .services = [this]() -> FeedbackServices& { return services(); },
        .recordingEnded = [this](RecordingSession& session,
                                 std::optional<CaptureMedia> result) { recordingEnded(session, std::move(result)); },
        .transcribeAfterRecording = [this](const CaptureMedia& media) { transcribeAfterRecording(media); },
        .restartRecording = [this](Rect area, bool gif,
                                   std::optional<AppMetadata> source) { restartRecording(area, gif, std::move(source)); },
        .keepPanelsOutOf = [this](const Rect& area) {
            // One hold comes from the cards and one from the pins. Both are handed to the caller
            // and none is kept here, so their lifetime is the caller's decision.
            std::vector<ClearedAreas::Hold> holds;
            holds.push_back(d->quickAccess.keepOutOf(area));
            holds.push_back(d->pins.keepOutOf(area));
            return holds;
        },
    };
}

namespace {

// The transcript sent after a video's upload, in the cloud's form; nothing when there is none.
QCoro::Task<std::optional<CloudTranscript>> cloudTranscript(TranscriptActions& transcripts, QString video)
{
    // The transcript store is held by reference across this await, so it must live until the task
    // ends.
    const std::optional<Transcript> transcript = co_await transcripts.forUpload(QUrl::fromLocalFile(video));
    if (!transcript)
        co_return std::nullopt;
    CloudTranscript sent{transcript->language, transcript->text, {}};
    for (const Transcript::Segment& segment : transcript->segments)
        sent.segments.append({segment.start, segment.end, segment.text});
    co_return sent;
}

} // namespace

// Common path for uploads from the video editor and from afterCapture. The first passes the file
// it exported, the second none. The transcript function refers to a member of d, so it can be
// called only while the coordinator lives.
QCoro::Task<std::optional<CloudStore::Media>> CaptureCoordinator::uploadToCloud(CaptureMedia media,
                                                                               std::optional<QUrl> exported,
                                                                               bool showToast,
                                                                               std::function<void(double)> progress)
{
    return CloudUpload::upload(CloudUpload::Context{.cloud = d->cloud,
                                                    .settings = d->settings,
                                                    .history = d->history,
                                                    .services = d->services,
                                                    .askOptions = {},
                                                    .compress = {},
                                                    .discard = {},
                                                    .transcript =
                                                        [&transcripts = d->transcripts](QString video) {
                                                            return cloudTranscript(transcripts, std::move(video));
                                                        },
                                                    .duration = {},
                                                    .copyLink = {}},
                               std::move(media), std::move(exported), showToast, std::move(progress));
}

QMenu* CaptureCoordinator::quickAccessMenu(const CaptureMedia& media)
{
    return d->transcripts.menu(media);
}

} // namespace pelmot
