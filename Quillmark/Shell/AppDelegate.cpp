/*
 * Ties the application together: it creates the stores, the updater and the tray item, connects
 * them at launch, and routes commands from hot keys, the tray menu, URLs and forwarded command
 * lines. Opening the settings is handled here, and other commands go to a capture coordinator made
 * on first use. Bursts of settings or history changes are answered once, on a later turn of the
 * event loop. finishBeforeQuit has to complete before applicationWillTerminate, so that the edits
 * it adds are in the history saved there.
 */
#include "Quillmark/Shell/AppDelegate.h"

#include "AnnotateEditor/AnnotateWindowController.h"
#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureHistory/HistoryPersistence.h"
#include "CaptureHistoryUI/ShowInFolder.h"
#include "CaptureKit/Screenshotter.h"
#include "CaptureKit/Sounds.h"
#include "CaptureKit/TextRecognizer.h"
#include "Localization/L10n.h"
#include "Platform/AudioInputs.h"
#include "Platform/Defaults.h"
#include "Platform/Logging.h"
#include "Platform/ScreenFit.h"
#include "Quillmark/Capture/CaptureCoordinator.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Cloud/CloudStore.h"
#include "Quillmark/Onboarding/OnboardingWindow.h"
#include "Quillmark/Onboarding/SystemIntegration.h"
#include "Quillmark/Onboarding/SystemScreenshotShortcuts.h"
#include "Quillmark/Onboarding/Updater.h"
#include "Quillmark/Onboarding/UpdatesSection.h"
#include "Quillmark/QuickAccess/Clipboard.h"
#include "Quillmark/QuickAccess/PinController.h"
#include "Quillmark/QuickAccess/QuickAccessController.h"
#include "Quillmark/Recording/CameraBubble.h"
#include "Quillmark/Recording/RecordingSession.h"
#include "Quillmark/Selection/DesktopIconsController.h"
#include "Quillmark/Selection/ScrollingCaptureSession.h"
#include "Quillmark/Settings/SettingsTabController.h"
#include "Quillmark/Settings/SettingsWindow.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "Quillmark/Shared/ShortcutStore.h"
#include "Quillmark/Shell/AfterWindowsDrawn.h"
#include "Quillmark/Shell/MainMenu.h"
#include "Quillmark/Shell/StatusItem.h"
#include "Quillmark/Shell/TaskbarPresence.h"
#include "Quillmark/Shell/UnsavedEdits.h"
#include "Quillmark/Shell/UrlCommandConfirmation.h"
#include "Quillmark/Shell/UrlCommandHandler.h"
#include "RecordingKit/RecordingRepair.h"
#include "RecordingKit/VideoEditorController.h"
#include "RecordingKit/VideoInfo.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

namespace pelmot {

namespace {
constexpr qint64 historyCapacity = 1000;

// The development run of a scrolling capture: the stitched image is dropped, and the session's
// log tells what it made.
QCoro::Task<> runScrollingTest(Rect area)
{
    ScrollingCaptureSession session(area);
    // The session lives in this coroutine's frame, so it lasts until the awaited run is over even
    // though the caller drops the returned task.
    auto running = session.run();
    co_await running;
}

// Runs `work` once on a later turn of the event loop however often it is asked for before then,
// so that a burst of store changes costs one reaction.
void queueOnce(QObject* context, bool& queued, std::function<void()> work)
{
    if (queued)
        return;
    queued = true;
    // The flag is captured by reference, so it must live as long as `context`, whose destruction
    // drops the queued call. Both callers pass a member of the context object itself.
    QMetaObject::invokeMethod(context, [&queued, work = std::move(work)] {
        // Cleared before the work runs, so a change made by the work itself queues another round
        // instead of being swallowed.
        queued = false;
        work();
    }, Qt::QueuedConnection);
}
} // namespace

AppDelegate::AppDelegate(LaunchOptions options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    auto& defaults = platform::Defaults::standard();
    m_settings = std::make_unique<SettingsStore>(defaults);
    m_shortcuts = std::make_unique<ShortcutStore>(defaults);
    m_history = std::make_unique<CaptureHistoryStore>(QList<CaptureMedia>{}, historyCapacity);
    m_updater = std::make_unique<Updater>();
    // The build names its version to the updater; everything else that shows one asks Qt.
    QCoreApplication::setApplicationVersion(m_updater->currentVersion());
    // The tray item gets functions rather than values, so each question is answered from the state
    // at that moment. They capture this object and must not be called after it is gone.
    m_statusItem = std::make_unique<StatusItem>(StatusItem::Sources{
        .menuState = [this] { return statusMenuState(); },
        .thumbnails = [this] { return m_recentThumbnails.images(); },
        .updateReady = [this] { return m_updater->state() == Updater::State::ready; },
        .handle = [this](StatusMenuAction action, const QVariant& payload) { handleStatusMenu(action, payload); },
    });
}

AppDelegate::~AppDelegate()
{
    // Its controls hold the stores, which go with the members below.
    delete m_settingsWindow.data();
}

CaptureCoordinator& AppDelegate::coordinator()
{
    // Made on first use from the settings and the history, which it borrows. The quit methods test
    // m_coordinator directly instead of calling this, so that quitting does not build a
    // coordinator merely to stop or restore nothing.
    if (!m_coordinator)
        m_coordinator = std::make_unique<CaptureCoordinator>(*m_settings, *m_history);
    return *m_coordinator;
}

void AppDelegate::applicationDidFinishLaunching()
{
    m_mainMenu = std::make_unique<MainMenu>([this] { openSettings(); });
    m_mainMenu->attachToWindows([](const QWidget* window) {
        return qobject_cast<const SettingsTabController*>(window) || qobject_cast<const VideoEditorController*>(window)
            || qobject_cast<const OnboardingWindow*>(window);
    });
    // The callback is stored in an environment this object does not own, so it holds the menu
    // through a QPointer and does nothing once the menu is destroyed.
    AnnotateWindowController::environment().attachMenus = [menu = QPointer<MainMenu>(m_mainMenu.get())](QWidget* window) {
        if (menu)
            menu->attach(window);
    };
    Sounds::enabled = m_settings->value().playSounds;
    // Connecting to the sound server and decoding the sounds would hold up the first window of
    // the start; nobody captures within its first second.
    QTimer::singleShot(std::chrono::seconds(1), this, [] { Sounds::preload(); });
    Clipboard::setMode(m_settings->value().clipboardMode);
    m_taskbarPresence = std::make_unique<TaskbarPresence>(*m_settings);

    QPointer<AppDelegate> self(this);
    // Set before the hot keys are registered: until then the store's action is an empty function,
    // and a key pressed in between would do nothing.
    m_shortcuts->setPerform([self](AppCommand command) {
        if (self)
            self->runCommand(command);
    });
    m_shortcuts->registerHotKeys();

    coordinator().onRecordingChange = [self](RecordingSession* session) {
        if (self)
            self->recordingChanged(session);
    };
    coordinator().openCloudSettings = [self] {
        if (self)
            self->openSettings(QStringLiteral("Cloud"));
    };

    // Has to come before the URLs below are handled, because loading replaces the whole list and
    // would take a capture added earlier with it.
    loadHistory();
    observeSettings();

    m_urlCommands = std::make_unique<UrlCommandHandler>(UrlCommandHandler::Targets{
        .allowURLCommands = [this] { return m_settings->value().allowURLCommands; },
        .finishCloudSignIn = [this](const QUrl& callback) { coordinator().cloud().finishConnect(callback); },
        .confirm = &UrlCommandConfirmation::ask,
        .run = [this](AppCommand command) { runCommand(command); },
        .hideDesktopIcons = [this] { coordinator().desktopIcons().hide(); },
        .showDesktopIcons = [this] { coordinator().desktopIcons().show(); },
        .openAnnotate = [this](const QString& path) { coordinator().openAnnotateFile(path); },
        .pin = [this](const QString& path) { coordinator().pinImageFile(path); },
        .addQuickAccessOverlay = [this](const QString& path) { coordinator().addQuickAccessOverlay(path); },
    });
    for (const QString& url : m_options.urls)
        handleURL(url);
    openLaunchWindows();

    // The tray icon and the update check (round trips to the session bus, the network library's
    // set-up) and the warm-ups for the first capture are nothing a window of the start needs, and
    // together would hold it up by some 50 ms.
    std::vector<QWindow*> shown;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible())
            shown.push_back(window);
    // With no window on show the list is empty and the services start within this call. Otherwise
    // they wait for the first drawing of those windows, for one second at most.
    AfterWindowsDrawn::run(shown, std::chrono::seconds(1), [self] {
        if (self)
            self->startTrayAndServices();
    });
    runDevelopmentHooks();
}

void AppDelegate::openLaunchWindows()
{
    const bool onboardingDone = platform::Defaults::standard().boolean(QString::fromLatin1(Onboarding::doneKey)).value_or(false);
    // A missing flag counts as not done, so the guide opens at each start until the flag is stored
    // as true. The onboarding option opens it regardless of the flag.
    const bool guide = !onboardingDone || m_options.onboarding;
    if (guide)
        Onboarding::show(*m_shortcuts);
    if (!m_options.settingsTab && !m_options.openSettings)
        return;
    // The settings window opens over the guide, and its activation check may bring it forward
    // again; the guide comes back to the front after that, or a new user on a desktop without a
    // taskbar would never find it.
    std::function<void()> thenGuide;
    if (guide)
        thenGuide = [this] { Onboarding::show(*m_shortcuts); };
    presentSettings(std::move(thenGuide));
    // Relies on presentSettings having made the window; before that the pointer may be null.
    if (m_options.settingsTab)
        m_settingsWindow->selectNamed(*m_options.settingsTab);
}

void AppDelegate::startTrayAndServices()
{
    updateStatusItem();
    warmUpTextRecognition();
    Screenshotter::prepare();
    QPointer<AppDelegate> self(this);
    // Set before start(), so that the first change of state already finds the callback. With the
    // install option on, reaching the ready state goes straight on to installation.
    m_updater->onChange = [self] {
        if (!self)
            return;
        self->m_statusItem->showIdleIcon();
        if (self->m_options.installUpdateWhenReady && self->m_updater->state() == Updater::State::ready)
            self->m_updater->installAndRelaunch();
    };
    m_updater->start();
}

QCoro::Task<bool> AppDelegate::windowsAgreeToQuit() { return AnnotateWindowController::agreeAllToQuit(); }

QCoro::Task<> AppDelegate::finishBeforeQuit()
{
    // A Quit has had the editors' consent; what is still unsaved now came with a signal.
    for (const CaptureMedia& kept : UnsavedEdits::keep(UnsavedEdits::pictures(), platform::Defaults::standard()))
        m_history->add(kept);
    // The edits were added to the history before this first suspension, so they are in the list
    // however long the recording takes to stop.
    if (m_coordinator)
        co_await m_coordinator->stopRecordingForQuit();
}

// Saves directly rather than relying on the observer: a change made just before quitting may still
// have its queued save waiting, and the event loop may not turn again to run it.
void AppDelegate::applicationWillTerminate()
{
    // Unlike the change observer, quitting keeps the whole list even when the retention is "never".
    HistoryPersistence::save(m_history->allMedia());
    if (m_coordinator)
        m_coordinator->desktopIcons().show();
    AnnotateWindowController::removeExportFiles();
}

void AppDelegate::loadHistory()
{
    const HistoryRetention retention = m_settings->value().historyRetention;
    HistoryPersistence::pruneMedia(retention, QDateTime::currentDateTimeUtc());
    // A recording or a save that ended with the last run may have left work behind.
    QStringList kept;
    // One list for each result, so that however many recordings were recovered or removed, the
    // start shows at most one alert of each kind, with the messages joined by line breaks.
    QStringList removed;
    // The second entry captures both local lists by reference, so it may only be called while this
    // method runs. Every outcome other than `kept` lands in the removed list.
    const HistoryPersistence::RecoveryHelp help{
        repairRecording,
        [&](MediaRecovery::Outcome outcome, const QString& message) {
            (outcome == MediaRecovery::Outcome::kept ? kept : removed).append(message);
        },
        VideoInfo::duration,
        mixRecordingSound};
    m_history->replaceAll(HistoryPersistence::load(retention, QDateTime::currentDateTimeUtc(), help));
    // A recording cut back or removed at start is news to the user, told once the application runs,
    // under a title that says what became of it: the capture alert's own speaks of a screenshot.
    for (const auto& [told, title] : {std::pair(kept, L("Recording recovered")), std::pair(removed, L("Recording failed"))})
        if (!told.isEmpty())
            QTimer::singleShot(0, this, [this, text = told.join(u'\n'), title] {
                coordinator().services().present(CaptureError(text).titled(title));
            });
    if (auto edits = UnsavedEdits::takeNews(platform::Defaults::standard()))
        QTimer::singleShot(0, this, [this, told = *edits] { coordinator().services().present(told); });
    // Asked for explicitly, since the history is not yet observed and the replacement above
    // triggers no refresh.
    refreshRecentThumbnails();
    // Observation starts after the replacement, so loading never rewrites the index.
    observeHistory();
}

void AppDelegate::observeSettings()
{
    connect(m_settings.get(), &SettingsStore::valueChanged, this,
            [this] { queueOnce(this, m_settingsReactionQueued, [this] { applySettings(); }); });
}

// Uses a queued flag of its own, apart from the one for settings, so that a waiting reaction to
// one store cannot suppress the reaction to the other. Ten captures added in one turn cost one
// save and one thumbnail refresh.
void AppDelegate::observeHistory()
{
    connect(m_history.get(), &CaptureHistoryStore::allMediaChanged, this, [this] {
        queueOnce(this, m_historyReactionQueued, [this] {
            saveHistory();
            refreshRecentThumbnails();
        });
    });
}

// Sounds and Clipboard keep their own copies of these settings. Launch sets them once and this
// renews them, so a further setting copied in this way needs a line in both places.
void AppDelegate::applySettings()
{
    const CaptureSettings& settings = m_settings->value();
    Sounds::enabled = settings.playSounds;
    Clipboard::setMode(settings.clipboardMode);
    updateStatusItem();
}

void AppDelegate::saveHistory()
{
    // With retention "never" an empty index is written while the list in memory stays as it is, so
    // the menu can still offer this run's captures.
    if (m_settings->value().historyRetention == HistoryRetention::never)
        HistoryPersistence::save({});
    else
        HistoryPersistence::save(m_history->allMedia());
}

void AppDelegate::updateStatusItem()
{
    m_statusItem->update(m_settings->value().showMenuBarIcon, coordinator().recording());
}

void AppDelegate::recordingChanged(RecordingSession* session)
{
    updateStatusItem();
    m_statusItem->recordingChanged(session, m_settings->value().showRecordingTime);
}

void AppDelegate::refreshRecentThumbnails()
{
    m_recentThumbnails.refresh(StatusMenuModel::recentCaptures(m_history->allMedia()));
}

StatusMenuState AppDelegate::statusMenuState()
{
    StatusMenuState state;
    state.readyUpdateVersion = m_updater->readyVersion();
    state.checkingForUpdates = m_updater->state() == Updater::State::checking;
    state.desktopIconsHidden = coordinator().desktopIcons().isHidden();
    state.cloudSignedIn = coordinator().cloud().isSignedIn();
    state.showRecentUploads = m_settings->value().cloudShowRecentUploads;
    for (const CloudStore::Media& upload : coordinator().cloud().recentUploads())
        state.recentUploads.push_back(CloudUploadSummary{upload.name, upload.kind, upload.shareUrl});
    state.history = m_history->allMedia();
    // Unlike the values copied above, this is a live lookup through m_shortcuts, so the state must
    // not be used after this object is gone. A command without a hot key yields nothing, so no key
    // is offered for it.
    state.shortcutFor = [this](AppCommand command) -> std::optional<MenuKeyEquivalent> {
        const auto hotKey = m_shortcuts->hotKey(command);
        if (!hotKey)
            return std::nullopt;
        return MenuKeyEquivalent::of(*hotKey);
    };
    return state;
}

// The payload carries only a URL, so the capture is looked up in the current history. One that was
// removed while the menu was open yields nothing, and handleStatusMenu then returns without
// acting.
std::optional<CaptureMedia> AppDelegate::media(const QVariant& payload) const
{
    const QUrl url = payload.toUrl();
    for (const CaptureMedia& media : m_history->allMedia())
        if (media.url == url)
            return media;
    return std::nullopt;
}

void AppDelegate::handleStatusMenu(StatusMenuAction action, const QVariant& payload)
{
    // The first switch completes the actions that need no capture and returns from each. The
    // "recent" actions break out of it to share one lookup, after which the second switch acts on
    // the capture found. A new action must be placed in the right one: left out of the first, it
    // would go on to the lookup.
    switch (action) {
    case StatusMenuAction::none:
        return;
    case StatusMenuAction::menuCommand: {
        const auto command = AppCommands::fromRawValue(payload.toString());
        if (!command)
            return;
        // Not inside the menu's own call: the menu closes first.
        QTimer::singleShot(0, this, [this, command] { runCommand(*command); });
        return;
    }
    case StatusMenuAction::installUpdate:
        m_updater->installAndRelaunch();
        return;
    case StatusMenuAction::checkForUpdates:
        openSettings(QStringLiteral("About"));
        m_updater->check(true);
        return;
    case StatusMenuAction::openAbout:
        openSettings(QStringLiteral("About"));
        return;
    case StatusMenuAction::openUploads: {
        const auto dashboard = coordinator().cloud().dashboardURL();
        if (dashboard && coordinator().cloud().isTrustedLink(*dashboard))
            QDesktopServices::openUrl(*dashboard);
        else
            QApplication::beep();
        return;
    }
    case StatusMenuAction::copyUploadLink:
        // A payload of another type is ignored, so the clipboard is not overwritten with an empty
        // or converted text.
        if (payload.typeId() != QMetaType::QString)
            return;
        QGuiApplication::clipboard()->setText(payload.toString());
        coordinator().services().toast(L("Link copied"), QStringLiteral("link"));
        return;
    case StatusMenuAction::openUploadLink: {
        // Strict parsing makes a malformed address, such as one with a stray percent sign, invalid
        // instead of repairing it. An invalid link, or one the cloud store does not accept, is
        // answered with a beep and never reaches the desktop.
        const QUrl link(payload.toString(), QUrl::StrictMode);
        if (link.isValid() && coordinator().cloud().isTrustedLink(link))
            QDesktopServices::openUrl(link);
        else
            QApplication::beep();
        return;
    }
    case StatusMenuAction::restoreRecent:
    case StatusMenuAction::openRecent:
    case StatusMenuAction::copyRecent:
    case StatusMenuAction::revealRecent:
    case StatusMenuAction::annotateRecent:
        break;
    case StatusMenuAction::quit:
        QApplication::quit();
        return;
    }

    const auto capture = media(payload);
    if (!capture)
        return;
    switch (action) {
    case StatusMenuAction::restoreRecent:
        coordinator().quickAccess().show(*capture);
        break;
    case StatusMenuAction::openRecent:
        QDesktopServices::openUrl(capture->url);
        break;
    case StatusMenuAction::copyRecent:
        Clipboard::copy(*capture);
        break;
    case StatusMenuAction::revealRecent:
        ShowInFolder::reveal(capture->url);
        break;
    case StatusMenuAction::annotateRecent:
        if (capture->kind() == CaptureMedia::Kind::screenshot)
            coordinator().annotate(*capture);
        else
            coordinator().editVideo(*capture);
        break;
    default:
        break;
    }
}

void AppDelegate::handleForwardedArguments(const QStringList& arguments)
{
    // Only the URLs and the settings options of a forwarded command line take effect here; the
    // development options are parsed but not acted on. A single URL is handled without opening the
    // settings, an empty command line opens them, and a named tab takes precedence over the plain
    // request.
    const LaunchOptions options = LaunchOptions::parse(arguments);
    for (const QString& url : options.urls)
        handleURL(url);
    if (options.settingsTab)
        openSettings(*options.settingsTab);
    else if (options.openSettings || options.urls.isEmpty())
        // Starting Pelmot again with nothing to ask for brings its window back: with the tray icon
        // switched off it is the only way in besides the hot keys.
        openSettings();
}

void AppDelegate::handleURL(const QString& url)
{
    // Before launch has made the handler a URL is dropped silently, which is why launch creates it
    // ahead of its loop over the command line's URLs.
    if (m_urlCommands)
        m_urlCommands->handle(url);
}

void AppDelegate::runCommand(AppCommand command)
{
    if (command == AppCommand::openSettings)
        openSettings();
    else
        coordinator().perform(command);
}

void AppDelegate::openSettings() { presentSettings({}); }

void AppDelegate::presentSettings(std::function<void()> afterActivationCheck)
{
    // The window is built once and reused. The pointer turns null when the window is destroyed,
    // and the next request then builds a new one with fresh services.
    if (!m_settingsWindow) {
        SettingsWindow::Services services;
        services.updatesSection = [this] { return new UpdatesSection(*m_updater); };
        // The window borrows the raw pointer below while the member keeps the object alive.
        // Replacing the member is possible here because this branch runs only when no window
        // exists.
        m_screenshotShortcuts = SystemScreenshotShortcuts::forDesktop(m_shortcuts->defaults());
        services.screenshotShortcuts = m_screenshotShortcuts.get();
        services.devices.microphones = [] {
            QList<RecordingDevices::Device> list;
            for (const platform::AudioInput& input : platform::audioInputs().devices)
                list.push_back({input.id, input.name});
            return list;
        };
        services.devices.cameras = [] {
            QList<RecordingDevices::Device> cameras;
            for (const CameraBubble::Camera& camera : CameraBubble::availableCameras())
                cameras.append({camera.id, camera.name});
            return cameras;
        };
        m_settingsWindow = SettingsWindow::make(*m_settings, *m_shortcuts, coordinator().cloud(), std::move(services));
        platform::ScreenFit::centre(*m_settingsWindow);
    }
    QPointer<SettingsTabController> window(m_settingsWindow);
    // Does not check its pointer: the first call follows the creation above, and the delayed one
    // stands behind a test of `window`.
    auto bringForward = [window] {
        // Clears the minimized bit alone, so a window that was maximized before it was minimized
        // comes back maximized.
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
    };
    bringForward();
    // Window managers may refuse to activate a window of an application that is not active;
    // one more try once the window is mapped usually succeeds.
    QTimer::singleShot(250, this, [window, bringForward, then = std::move(afterActivationCheck)] {
        // A window the user closed within the quarter second is left closed instead of being
        // opened again.
        if (window && window->isVisible()) {
            const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
            const bool key = window->isActiveWindow();
            qCInfo(lcWindows, "settings open: active=%s key=%s", active ? "true" : "false", key ? "true" : "false");
            if (!active || !key)
                bringForward();
        }
        // Runs whether or not the window is still there or needed a second try, so the guide comes
        // forward in either case.
        if (then)
            then();
    });
    // A recording still in progress keeps every global shortcut off the desktop, so opening the
    // settings ends it. The test is needed because setIsRecording(false) registers all shortcuts
    // again even when nothing was being recorded.
    if (m_shortcuts->isRecording())
        m_shortcuts->setIsRecording(false);
}

void AppDelegate::openSettings(const QString& tab)
{
    // Comes first because it guarantees that m_settingsWindow exists for the selection below.
    openSettings();
    m_settingsWindow->selectNamed(tab);
}

void AppDelegate::warmUpTextRecognition()
{
    // Loads the recognizer before the first text capture; nothing waits for it.
    QImage blank(64, 32, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; filling it gives the recognizer a defined, empty
    // picture.
    blank.fill(Qt::transparent);
    TextRecognizer::recognize(blank, true, {});
}

void AppDelegate::runDevelopmentHooks()
{
    if (m_options.showCardPath) {
        // Resolved at once, because a relative path depends on the working directory, which could
        // change before the timer fires.
        const QString path = QFileInfo(*m_options.showCardPath).absoluteFilePath();
        QTimer::singleShot(500, this, [this, path] {
            coordinator().quickAccess().show(CaptureMedia(QUrl::fromLocalFile(path), QDateTime::currentDateTimeUtc()));
        });
    }
    if (m_options.scrollingTestRect) {
        // Text that yields no area starts no test.
        if (const auto area = LaunchOptions::scrollingTestArea(*m_options.scrollingTestRect))
            QTimer::singleShot(500, this, [area = *area] { runScrollingTest(area); });
    }
    if (m_options.showStatusMenu) {
        QTimer::singleShot(1000, this, [this] {
            const QScreen* screen = QGuiApplication::primaryScreen();
            const QRect frame = screen ? screen->geometry() : QRect();
            // 150 points left of the middle and 300 points above it.
            m_statusItem->rebuildMenu();
            // Screen y grows downwards, so subtracting moves up. On a 1920 by 1080 screen at the
            // origin QRect puts the centre at (959, 539), and the menu opens at (809, 239).
            m_statusItem->menu().popup(QPoint(frame.center().x() - 150, frame.center().y() - 300));
        });
    }
}

} // namespace pelmot
