#include "Quillmark/Capture/CaptureCoordinator.h"

#include "AnnotateEditor/AnnotateWindowController.h"
#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureHistory/HistoryPersistence.h"
#include "CaptureHistoryUI/HistoryOverlayController.h"
#include "CaptureKit/CaptureNaming.h"
#include "Platform/Defaults.h"
#include "Quillmark/Capture/CaptureScreens.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Capture/ErrorAlert.h"
#include "Quillmark/Capture/ImageImport.h"
#include "Quillmark/Capture/RecordingControl.h"
#include "Quillmark/Capture/RememberedAreas.h"
#include "Quillmark/Capture/ScreenshotDelivery.h"
#include "Quillmark/Capture/ScreenshotWorkflows.h"
#include "Quillmark/Cloud/CloudUpload.h"
#include "Quillmark/QuickAccess/Clipboard.h"
#include "Quillmark/QuickAccess/PinController.h"
#include "Quillmark/QuickAccess/QuickAccessController.h"
#include "Quillmark/Recording/RecordingSession.h"
#include "Quillmark/Selection/DesktopIconsController.h"
#include "Quillmark/Settings/SettingsStore.h"
#include "RecordingKit/VideoEditor.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <filesystem>
#include <system_error>

namespace pelmot {

namespace {

// The one-shot actions of the commands that capture an area and then do one fixed thing.
std::optional<AfterCaptureActions> oneShotActions(AppCommand command)
{
    switch (command) {
    case AppCommand::captureAreaCopy:
        return AfterCaptureActions{.copyToClipboard = true};
    case AppCommand::captureAreaSave:
        return AfterCaptureActions{.save = true};
    case AppCommand::captureAreaAnnotate:
        return AfterCaptureActions{.openEditor = true};
    case AppCommand::captureAreaPin:
        return AfterCaptureActions{.pin = true};
    case AppCommand::captureAreaUpload:
        return AfterCaptureActions{.upload = true};
    default:
        return std::nullopt;
    }
}

void putTextOnClipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }

QCoro::Task<bool> uploadFromCard(QPointer<CaptureCoordinator> coordinator, CaptureMedia media,
                                 std::function<void(double)> progress)
{
    if (!coordinator)
        co_return false;
    const auto record = co_await coordinator->uploadToCloud(std::move(media), std::nullopt, false, std::move(progress));
    co_return record.has_value();
}

QCoro::Task<bool> copyLinkFromStrip(QPointer<CaptureCoordinator> coordinator, CaptureMedia media,
                                    std::function<void(double)> progress)
{
    if (!coordinator)
        co_return false;
    if (media.cloudURL) {
        putTextOnClipboard(media.cloudURL->toString(QUrl::FullyEncoded));
        coordinator->services().playSound(Sounds::Event::copy);
        co_return true;
    }
    if (!coordinator->cloud().isSignedIn()) {
        coordinator->openCloudSettings();
        co_return false;
    }
    const auto record = co_await coordinator->uploadToCloud(std::move(media), std::nullopt, false, std::move(progress));
    if (!record)
        co_return false;
    putTextOnClipboard(record->shareUrl);
    co_return true;
}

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

QCoro::Task<> uploadInBackground(QPointer<CaptureCoordinator> coordinator, CaptureMedia media)
{
    if (!coordinator)
        co_return;
    auto upload = coordinator->uploadToCloud(std::move(media), std::nullopt, true, [](double) {});
    co_await upload;
}

} // namespace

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

    // The busy guard: one capture workflow at a time, none while a recording exists.
    bool admit();
    QCoro::Task<> guarded(QCoro::Task<> workflow);
    QCoro::Task<> withOneShotActions(AfterCaptureActions actions);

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
          .startRecording = [this](Rect area, bool gif, std::optional<AppMetadata> source) {
              return recording.startRecording(area, gif, std::move(source));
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

bool CaptureCoordinator::Private::admit()
{
    if (busy || recording.current())
        return false;
    busy = true;
    return true;
}

QCoro::Task<> CaptureCoordinator::Private::guarded(QCoro::Task<> workflow)
{
    co_await std::move(workflow);
    busy = false;
}

QCoro::Task<> CaptureCoordinator::Private::withOneShotActions(AfterCaptureActions actions)
{
    actionsOverride = actions;
    co_await workflows.screenshotFromSelection(false);
    actionsOverride.reset();
}

void CaptureCoordinator::Private::pinImage(const QImage& image)
{
    const CaptureSettings& current = settings.value();
    pins.pin(image, current.pinnedRoundedCorners, current.pinnedShadow, current.pinnedBorder);
}

void CaptureCoordinator::Private::pinFileOf(const CaptureMedia& media)
{
    if (const auto image = ImageImport::fromFile(media.url.toLocalFile()))
        pinImage(*image);
}

void CaptureCoordinator::Private::savedFromEditor(const CaptureMedia& media, const QUrl& saved)
{
    CaptureMedia copy = media;
    copy.url = saved;
    if (saved != media.url)
        history.add(copy);
    quickAccess.replace(media, copy);
}

AnnotateActions CaptureCoordinator::Private::editorActions(const CaptureMedia& media)
{
    QPointer<CaptureCoordinator> weak(&q);
    return AnnotateActions{
        .onSaved = [weak, media](const QUrl& saved) {
            if (weak)
                weak->d->savedFromEditor(media, saved);
        },
        .onPin = [weak](const QImage& image) {
            if (weak)
                weak->d->pinImage(image);
        },
    };
}

void CaptureCoordinator::Private::installCallbacks()
{
    QPointer<CaptureCoordinator> weak(&q);
    desktopIcons.wallpaper = [weak] { return weak ? weak->d->settings.value().wallpaper : Wallpaper::desktop(); };
    quickAccess.settings = [weak] {
        return weak ? weak->d->settings.value() : CaptureSettings(CaptureSettings::defaultSaveFolder());
    };
    quickAccess.actions = QuickAccessController::Actions{
        .annotate = [weak](const CaptureMedia& media) {
            if (weak)
                weak->annotate(media);
        },
        .editVideo = [weak](const CaptureMedia& media) {
            if (weak)
                weak->editVideo(media);
        },
        .pin = [weak](const CaptureMedia& media) {
            if (weak)
                weak->d->pinFileOf(media);
        },
        .save = [weak](const CaptureMedia& media) -> std::optional<CaptureMedia> {
            return weak ? weak->d->saveToExportLocation(media) : std::nullopt;
        },
        .isSaved = [weak](const CaptureMedia& media) { return weak ? weak->isSaved(media) : true; },
        .upload = [weak](CaptureMedia media, std::function<void(double)> progress) {
            return uploadFromCard(weak, std::move(media), std::move(progress));
        },
        .canUpload = [weak] { return weak ? weak->cloud().isSignedIn() : false; },
        .signIn = [weak] {
            if (weak)
                weak->openCloudSettings();
        },
        .contextMenu = [weak](const CaptureMedia& media) -> QMenu* {
            return weak ? weak->quickAccessMenu(media) : nullptr;
        },
    };

    historyOverlay = std::make_unique<HistoryOverlayController>(history);
    historyOverlay->restore = [weak](const CaptureMedia& media) {
        if (weak)
            weak->quickAccess().show(media);
    };
    historyOverlay->clear = [weak] {
        if (weak)
            weak->d->history.removeAll();
    };
    historyOverlay->copyLink = [weak](CaptureMedia media, std::function<void(double)> progress) {
        return copyLinkFromStrip(weak, std::move(media), std::move(progress));
    };
}

std::optional<CaptureMedia> CaptureCoordinator::Private::saveToExportLocation(const CaptureMedia& media)
{
    const QUrl folder = settings.value().saveFolder;
    const QFileInfo file(media.url.toLocalFile());
    std::error_code error;
    std::filesystem::create_directories(folder.toLocalFile().toStdString(), error);
    if (error) {
        services.present(CaptureError(QString::fromLocal8Bit(error.message().c_str())));
        return std::nullopt;
    }
    const QUrl target = CaptureNaming::uniqueURL(folder, file.completeBaseName(), file.suffix());
    QFile moving(file.filePath());
    // QFile::rename never replaces an existing file, so a name taken meanwhile fails the move
    // instead of destroying someone's file.
    if (!moving.rename(target.toLocalFile())) {
        services.present(CaptureError(moving.errorString()));
        return std::nullopt;
    }
    CaptureMedia moved = media;
    moved.url = target;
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
    if (!*media)
        return;
    history.add(**media);
    q.annotate(**media);
}

void CaptureCoordinator::Private::pinFromClipboard()
{
    const auto image = ImageImport::fromClipboard();
    if (!image) {
        services.beep();
        return;
    }
    pinImage(*image);
}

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
}

CaptureCoordinator::~CaptureCoordinator() = default;

void CaptureCoordinator::perform(AppCommand command)
{
    ScreenshotWorkflows& workflows = d->workflows;
    switch (command) {
    case AppCommand::allInOne:
        if (d->admit())
            d->guarded(workflows.allInOne());
        break;
    case AppCommand::captureArea:
        if (d->admit())
            d->guarded(workflows.screenshotFromSelection(false));
        break;
    case AppCommand::captureAreaCopy:
    case AppCommand::captureAreaSave:
    case AppCommand::captureAreaAnnotate:
    case AppCommand::captureAreaPin:
    case AppCommand::captureAreaUpload:
        if (d->admit())
            d->guarded(d->withOneShotActions(*oneShotActions(command)));
        break;
    case AppCommand::capturePreviousArea: {
        const auto area = RememberedAreas::lastArea(platform::Defaults::standard());
        if (!area)
            perform(AppCommand::captureArea);
        else if (d->admit())
            d->guarded(workflows.previousArea(*area));
        break;
    }
    case AppCommand::captureFullscreen:
        if (d->admit())
            d->guarded(workflows.fullscreen());
        break;
    case AppCommand::captureWindow:
        if (d->admit())
            d->guarded(workflows.screenshotFromSelection(true));
        break;
    case AppCommand::selfTimer:
        if (d->admit())
            d->guarded(workflows.selfTimer(std::nullopt));
        break;
    case AppCommand::scrollingCapture:
        if (d->admit())
            d->guarded(workflows.scrollingFromSelection());
        break;
    case AppCommand::captureText:
        if (d->admit())
            d->guarded(workflows.textFromSelection(std::nullopt));
        break;
    case AppCommand::captureTextLineBreaks:
        if (d->admit())
            d->guarded(workflows.textFromSelection(true));
        break;
    case AppCommand::captureTextSingleLine:
        if (d->admit())
            d->guarded(workflows.textFromSelection(false));
        break;
    case AppCommand::recordScreen:
    case AppCommand::recordGIF:
        d->recording.toggle();
        break;
    case AppCommand::toggleDesktopIcons:
        if (d->desktopIcons.isHidden())
            d->desktopIcons.show();
        else
            d->desktopIcons.hide();
        break;
    case AppCommand::openHistory:
        if (historyOverlay().isOpen())
            historyOverlay().close();
        else
            historyOverlay().open();
        break;
    case AppCommand::restoreRecentlyClosed:
        d->restoreRecentlyClosed();
        break;
    case AppCommand::openAnnotate:
        d->openFileInAnnotate();
        break;
    case AppCommand::openFromClipboard:
        d->openClipboardInAnnotate();
        break;
    case AppCommand::pinFromClipboard:
        d->pinFromClipboard();
        break;
    case AppCommand::pinFromFile:
        d->pinFile();
        break;
    case AppCommand::openSettings:
        break;
    }
}

QuickAccessController& CaptureCoordinator::quickAccess() const { return d->quickAccess; }
PinController& CaptureCoordinator::pins() const { return d->pins; }
DesktopIconsController& CaptureCoordinator::desktopIcons() const { return d->desktopIcons; }
CloudStore& CaptureCoordinator::cloud() const { return d->cloud; }
HistoryOverlayController& CaptureCoordinator::historyOverlay() const { return *d->historyOverlay; }
RecordingSession* CaptureCoordinator::recording() const { return d->recording.current(); }
bool CaptureCoordinator::isBusy() const { return d->busy; }
CaptureServices& CaptureCoordinator::services() const { return d->services; }

void CaptureCoordinator::editVideo(const CaptureMedia& media)
{
    QPointer<CaptureCoordinator> weak(this);
    VideoEditor::open(
        media.url,
        [weak, media](const QUrl& saved) {
            if (weak)
                weak->d->savedFromEditor(media, saved);
        },
        [weak, media](QUrl exported) { return uploadFromVideoEditor(weak, media, std::move(exported)); });
}

void CaptureCoordinator::annotate(const CaptureMedia& media)
{
    AnnotateWindowController::open(media.url, d->editorActions(media));
}

void CaptureCoordinator::afterCapture(const CaptureMedia& media, const AfterCaptureActions& actions)
{
    d->history.add(media);
    if (actions.copyToClipboard)
        Clipboard::copy(media);
    if (actions.showQuickAccess)
        d->quickAccess.show(media);
    const bool screenshot = media.kind() == CaptureMedia::Kind::screenshot;
    if (actions.pin && screenshot)
        d->pinFileOf(media);
    if (actions.openEditor) {
        if (screenshot)
            annotate(media);
        else
            editVideo(media);
    }
    if (actions.upload && d->cloud.isSignedIn())
        uploadInBackground(QPointer<CaptureCoordinator>(this), media);
}

bool CaptureCoordinator::isSaved(const CaptureMedia& media) const
{
    return !CaptureScreens::isInsideFolder(media.url.toLocalFile(), HistoryPersistence::mediaFolder());
}

void CaptureCoordinator::openAnnotateFile(const QString& path)
{
    annotate(CaptureMedia(QUrl::fromLocalFile(path), QDateTime::currentDateTime()));
}

void CaptureCoordinator::pinImageFile(const QString& path)
{
    if (const auto image = ImageImport::fromFile(path))
        d->pinImage(*image);
}

void CaptureCoordinator::addQuickAccessOverlay(const QString& path)
{
    d->quickAccess.show(CaptureMedia(QUrl::fromLocalFile(path), QDateTime::currentDateTime()));
}

void CaptureCoordinator::recordingEnded(RecordingSession& session, std::optional<CaptureMedia> result)
{
    d->recording.ended(session, std::move(result));
}

void CaptureCoordinator::restartRecording(Rect area, bool gif, std::optional<AppMetadata> source)
{
    d->recording.restart(area, gif, std::move(source));
}

QCoro::Task<std::optional<CloudStore::Media>> CaptureCoordinator::uploadToCloud(CaptureMedia media,
                                                                               std::optional<QUrl> exported,
                                                                               bool showToast,
                                                                               std::function<void(double)> progress)
{
    return CloudUpload::upload(d->cloud, std::move(media), std::move(exported), showToast, std::move(progress));
}

QMenu* CaptureCoordinator::quickAccessMenu(const CaptureMedia&)
{
    // The transcript menu belongs to the recording interface, which does not exist yet.
    return nullptr;
}

void CaptureCoordinator::present(const CaptureError& error) { ErrorAlert::present(error); }

void CaptureCoordinator::present(const QString& message, bool offerPrivacySettings)
{
    ErrorAlert::present(CaptureError(
        message, offerPrivacySettings ? CaptureError::Kind::screenCaptureNotPermitted : CaptureError::Kind::general));
}

Rect CaptureCoordinator::activeScreenFrame() { return CaptureScreens::activeScreenFrame(); }

} // namespace pelmot
