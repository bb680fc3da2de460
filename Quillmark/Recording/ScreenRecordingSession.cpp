#include "Quillmark/Recording/ScreenRecordingSession.h"

#include "CaptureKit/CaptureNaming.h"
#include "CaptureKit/CaptureSettings.h"
#include "Localization/L10n.h"
#include "Platform/FileClaims.h"
#include "Platform/Logging.h"
#include "Platform/PreciseSleep.h"
#include "Platform/Screens.h"
#include "Quillmark/Recording/RecordingFiles.h"
#include "Quillmark/Shared/CaptureDestination.h"
#include "Quillmark/Shared/CaptureScreens.h"
#include "Quillmark/Shared/FeedbackServices.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "Quillmark/Shared/Thumbnails.h"
#include "RecordingKit/GIFExporter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QtConcurrent>

namespace pelmot {

namespace {

using namespace std::chrono_literals;

constexpr int countdownSeconds = 3;
// Lets the countdown panel leave the screen before the first frame is taken.
constexpr auto afterCountdown = 120ms;
// Lets the windows that belong in the recording reach the screen first, and those that do not
// leave it.
constexpr auto settling = 200ms;

QCoro::Task<void> askForCamera(std::shared_ptr<RecordingSession> session, std::function<QCoro::Task<bool>()> ask,
                               std::function<bool()> stillWanted)
{
    const bool granted = co_await ask();
    if (granted && stillWanted())
        session->toggleCamera();
}

QString keptInHistory() { return L("The recording is kept in the capture history."); }

bool isWholeScreen(const Rect& area)
{
    const auto screens = platform::Screens::all();
    return std::ranges::any_of(screens, [&](const platform::Screen& screen) { return screen.frame == area; });
}

} // namespace

RecordingSessionParts RecordingSessionParts::standard()
{
    return RecordingSessionParts{
        .windows = RecordingWindows::standard(),
        .recorderEnvironment = &RecorderEnvironment::system,
        .exportGIF = [](const QString& video, const QString& gif, double fps, double maxWidth, double seconds,
                        std::stop_token stop) { return GIFExporter::convert(video, gif, fps, maxWidth, seconds, stop); },
    };
}

ScreenRecordingSession::ScreenRecordingSession(Rect area, bool gif, std::optional<AppMetadata> source,
                                               RecordingHost host, RecordingSessionParts parts)
    : m_area(area)
    , m_gif(gif)
    , m_source(std::move(source))
    , m_host(std::move(host))
    , m_parts(std::move(parts))
{
}

ScreenRecordingSession::~ScreenRecordingSession() = default;

std::optional<double> ScreenRecordingSession::elapsed() const
{
    if (!m_recorder)
        return std::nullopt;
    return m_recorder->elapsed();
}

CaptureSettings ScreenRecordingSession::settings() const
{
    return m_host.alive() ? m_host.settings().value() : CaptureSettings(CaptureSettings::defaultSaveFolder());
}

// MARK: start

QCoro::Task<bool> ScreenRecordingSession::start(std::unique_ptr<ArmedSound> armed)
{
    auto self = shared_from_this();
    if (!m_host.alive())
        co_return false;
    const CaptureSettings current = settings();
    const Rect countdownScreen = CaptureScreens::screenFrameTouching(m_area);
    // What was armed while the area was chosen runs steadily by now; anything else starts here,
    // before the captures no longer wanted close, so that the output stays listened to.
    const SoundSettings sound = SoundSettings::of(RecordingFiles::recordingOptions(current, m_gif));
    if (armed && armed->settings() == sound)
        m_armedSound = std::move(armed);
    else
        m_armedSound = std::make_unique<ArmedSound>(sound, m_parts.recorderEnvironment().makeAudioCapture);
    armed.reset();

    bool useCamera = false;
    if (current.recordCamera && !m_gif && m_parts.windows.requestCameraAccess)
        useCamera = co_await m_parts.windows.requestCameraAccess();
    // A Delete from the tray or the keyboard may reach the session at any wait of its start; the
    // start then ends where it is, and the cancel has already closed what was shown.
    if (m_finished || !m_host.alive())
        co_return false;

    if (current.showCountdown) {
        auto counting = m_host.services().countdown(countdownSeconds, countdownScreen, {},
                                                            [this] { return m_finished; });
        const bool counted = co_await std::move(counting);
        if (!counted || !co_await stillWantedAfter(afterCountdown))
            co_return false;
    }

    if (m_host.alive() && m_host.keepPanelsOutOf)
        m_panelsAside = m_host.keepPanelsOutOf(m_area);
    const bool panelsLeft = std::ranges::any_of(m_panelsAside, &ClearedAreas::Hold::hidAny);
    showWindows(current, useCamera);
    if ((m_clicks || m_keys || m_camera || panelsLeft) && !co_await stillWantedAfter(settling))
        co_return false;
    if (!co_await soundRunning())
        co_return false;

    const std::optional<QString> output = chooseOutput();
    if (!output)
        co_return false;
    co_return co_await startRecorder(current, *output);
}

QCoro::Task<bool> ScreenRecordingSession::stillWantedAfter(std::chrono::milliseconds duration)
{
    co_await platform::sleepPrecisely(duration);
    co_return !m_finished;
}

QCoro::Task<bool> ScreenRecordingSession::soundRunning()
{
    if (m_armedSound) {
        QFuture<void> heard = m_armedSound->heard();
        co_await heard;
    }
    co_return !m_finished;
}

void ScreenRecordingSession::showWindows(const CaptureSettings& current, bool useCamera)
{
    const RecordingWindows& windows = m_parts.windows;
    // Windows that bypass the window manager stack in the order they are made: the dimming goes
    // first, so the frame and everything after it stand above it.
    if (windows.dim && current.dimScreenWhileRecording)
        m_dimWindows = windows.dim(m_area);
    if (windows.frame && !isWholeScreen(m_area))
        m_frameWindow = windows.frame(m_area);
    if (windows.clicks && current.highlightClicks)
        m_clicks = windows.clicks(current.clickHighlightColor);
    if (windows.keys && current.showKeystrokes)
        m_keys = windows.keys(m_area);
    if (windows.camera && useCamera) {
        m_camera = windows.camera(m_area, current);
        setCameraOn(true);
    }
}

std::optional<QString> ScreenRecordingSession::chooseOutput()
{
    if (!m_host.alive()) {
        teardown();
        return std::nullopt;
    }
    if (m_gif) {
        const auto temporary = RecordingFiles::temporaryRecordingURL(settings());
        if (!temporary) {
            teardown();
            m_host.services().present(temporary.error().titled(L("Recording failed")));
            return std::nullopt;
        }
        // A save folder that cannot take the GIF is found again at the stop, where the user hears of it.
        m_outputURL = temporary->path;
        m_overflowFolder = temporary->overflowFolder;
        m_recoveryURL = RecordingFiles::recoveryURL(temporary->path, settings(), m_source);
        return m_outputURL;
    }
    const auto destination = RecordingFiles::destinationURL(QStringLiteral("mp4"), m_host.settings(), m_source,
                                                            m_host.services().askName);
    // The name prompt runs its own event loop, in which the recording may have been deleted.
    if (m_finished || !m_host.alive())
        return std::nullopt;
    if (!destination || !*destination) {
        teardown();
        if (!destination)
            m_host.services().present(destination.error().titled(L("Recording failed")));
        return std::nullopt;
    }
    m_outputURL = (*destination)->path;
    m_overflowFolder = (*destination)->overflowFolder;
    if ((*destination)->refused)
        m_keptInstead = CaptureDestination::keptInHistory(*(*destination)->refused, keptInHistory());
    return m_outputURL;
}

QCoro::Task<bool> ScreenRecordingSession::startRecorder(const CaptureSettings& current, QString output)
{
    auto recorder = std::make_unique<ScreenRecorder>(output, m_parts.recorderEnvironment(), m_recoveryURL, m_overflowFolder);
    recorder->setOnStreamError([session = QPointer(this)](const QString& reason) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [session, reason] {
                if (session)
                    session->streamEnded(reason);
            },
            Qt::QueuedConnection);
    });
    auto starting = recorder->start(m_area, RecordingFiles::recordingOptions(current, m_gif), std::move(m_armedSound));
    const auto started = co_await std::move(starting);
    if (!started) {
        recorder.reset();
        teardown();
        if (!m_finished && m_host.alive())
            m_host.services().present(CaptureError(started.error().message).titled(L("Recording failed")));
        co_return false;
    }
    if (m_finished || !m_host.alive()) {
        // Deleted while the recorder was starting: nothing of it may stay behind.
        teardown();
        auto cancelling = recorder->cancel();
        co_await std::move(cancelling);
        co_return false;
    }
    m_recorder = std::move(recorder);
    setRunning(true);
    m_startDate = QDateTime::currentDateTime();
    emit startDateChanged();
    m_host.services().playSound(Sounds::Event::startRecording);
    if (m_parts.windows.controls && current.showRecordingControls)
        m_controls = m_parts.windows.controls(*this, m_area);
    co_return true;
}

// MARK: stop, pause, restart, cancel

QCoro::Task<void> ScreenRecordingSession::stop() { return finish(std::nullopt); }

void ScreenRecordingSession::streamEnded(const QString& reason)
{
    finish(reason);
}

QCoro::Task<void> ScreenRecordingSession::finish(std::optional<QString> streamEnd)
{
    if (m_finished || !m_recorder)
        co_return;
    auto self = shared_from_this();
    m_finished = true;
    m_stopping = true;
    auto handing = stopAndHandOver(std::move(streamEnd));
    co_await std::move(handing);
    m_stopping = false;
    emit finishedStopping();
}

QCoro::Task<void> ScreenRecordingSession::stopAndHandOver(std::optional<QString> streamEnd)
{
    // Before anything else is done: the file ends where the user stopped.
    auto stopping = m_recorder->stop();
    setRunning(false);
    teardown();
    if (m_host.alive())
        m_host.services().playSound(Sounds::Event::stopRecording);

    const auto stopped = co_await std::move(stopping);
    if (!stopped) {
        // What a failed write left playable is listed like any recording.
        const auto& kept = stopped.error().keptFile;
        handOver({kept ? std::optional(CaptureMedia(QUrl::fromLocalFile(*kept), QDateTime::currentDateTime(), m_source))
                       : std::nullopt,
                  CaptureError(stopped.error().message), {}});
        co_return;
    }
    const double seconds = m_recorder->elapsed();
    const QString duration = CaptureNaming::duration(seconds);
    if (!m_gif) {
        Thumbnails::remember(*stopped, m_recorder->firstPicture());
        if (const auto refused = overflowRefusal())
            m_keptInstead = CaptureDestination::keptInHistory(*refused, keptInHistory());
        handOver({CaptureMedia(QUrl::fromLocalFile(*stopped), QDateTime::currentDateTime(), m_source, duration),
                  m_keptInstead, {}});
    } else {
        // Without a host there is nobody to hand a GIF to, so none is made.
        if (!m_host.alive())
            co_return;
        auto converting = convertToGIF(*stopped, seconds);
        const Handover converted = co_await std::move(converting);
        handOver(converted);
        if (converted.failure)
            co_return;
    }
    if (streamEnd && m_host.alive() && !m_quitting)
        m_host.services().present(CaptureError(L("The recording stopped by itself: %@", *streamEnd)).titled(L("Recording failed")));
}

QCoro::Task<ScreenRecordingSession::Handover> ScreenRecordingSession::convertToGIF(QString video, double seconds)
{
    const QString duration = CaptureNaming::duration(seconds);
    const CaptureSettings current = settings();
    // As the application ends, a name prompt would ask after the user has gone.
    const std::function<std::optional<QString>(const QString&)> templateName = [](const QString& name) {
        return std::optional(name);
    };
    const auto destination = RecordingFiles::destinationURL(QStringLiteral("gif"), m_host.settings(), m_source,
                                                            m_quitting ? templateName : m_host.services().askName,
                                                            overflowRefusal());
    // Without one the video stays where it was recorded, claimed, and the next start puts it in place.
    if (!destination)
        co_return Handover{std::nullopt,
                           CaptureError(destination.error().message + u' ' + L("The recording is kept at %@.", video)),
                           {}};
    // The user's choice: the video, in a folder of ours under a hidden name, would only linger.
    if (!*destination) {
        QFile::remove(video);
        co_return Handover{};
    }
    const QString gif = (*destination)->path;
    const auto& refused = (*destination)->refused;
    // As the application ends a conversion would hold the end up: the video is kept as a failed
    // conversion keeps it, under the name the GIF gets.
    if (refused || m_quitting)
        co_return keepVideoOfGIF(video, gif, duration,
                                 refused ? std::optional(CaptureDestination::keptInHistory(*refused, keptInHistory()))
                                         : std::nullopt);
    if (m_host.alive())
        m_host.services().toast(L("Converting to GIF…"), QStringLiteral("photo.stack"));
    QFuture<std::expected<void, RecordingError>> exporting =
        QtConcurrent::run([exportGIF = m_parts.exportGIF, video, gif, fps = double(current.gifFPS),
                           maxWidth = double(current.gifMaxWidth), seconds, stop = m_conversionStop.get_token()] {
            return exportGIF(video, gif, fps, maxWidth, seconds, stop);
        });
    const auto exported = co_await exporting;
    // Stopped because the application ends, which is no failure of the recording's.
    if (!exported)
        co_return keepVideoOfGIF(video, gif, duration,
                                 m_quitting ? std::nullopt : std::optional(CaptureError(exported.error().message)),
                                 true);
    QFile::remove(video);
    co_return Handover{CaptureMedia(QUrl::fromLocalFile(gif), QDateTime::currentDateTime(), m_source, duration),
                       std::nullopt, {}};
}

ScreenRecordingSession::Handover ScreenRecordingSession::keepVideoOfGIF(const QString& video, const QString& gif,
                                                                        const QString& duration,
                                                                        std::optional<CaptureError> failure,
                                                                        bool namesTheVideo)
{
    // The recording is not lost with its GIF: the video takes the GIF's place and name.
    const QFileInfo target(gif);
    auto kept = RecordingFiles::keepVideo(video, target.absolutePath(), target.completeBaseName());
    bool inHistory = false;
    if (!kept) {
        // A save folder that stopped taking files, as a full disk does: the history keeps the video.
        const auto media = CaptureDestination::folder(settings(), false);
        if (media && *media != target.absolutePath()) {
            if (auto inMedia = RecordingFiles::keepVideo(video, *media, target.completeBaseName())) {
                kept = std::move(inMedia);
                inHistory = true;
            }
        }
    }
    if (!kept) {
        CaptureError notMoved = failure.value_or(CaptureError(QString()));
        notMoved.message = L("The recording couldn’t be moved into place: %@. It is kept at %@.", kept.error(), video);
        return Handover{std::nullopt, notMoved, {}};
    }
    if (failure || inHistory) {
        QStringList told;
        if (failure)
            told << failure->message;
        // A GIF that failed to be made leaves the user a video under a name they did not ask for.
        if (failure && namesTheVideo)
            told << L("The video is kept instead of the GIF, as “%@”.", QFileInfo(kept->path).fileName());
        if (inHistory)
            told << keptInHistory();
        CaptureError said = failure.value_or(CaptureError(QString()));
        said.message = told.join(u' ');
        failure = said;
    }
    return Handover{CaptureMedia(QUrl::fromLocalFile(kept->path), QDateTime::currentDateTime(), m_source, duration),
                    failure, kept->claim};
}

std::optional<CaptureError> ScreenRecordingSession::overflowRefusal()
{
    const auto code = m_recorder ? m_recorder->overflowed() : std::nullopt;
    if (!code || !m_outputURL)
        return std::nullopt;
    return CaptureDestination::unusableFolder(QFileInfo(*m_outputURL).absolutePath(), *code);
}

void ScreenRecordingSession::handOver(const Handover& handover)
{
    // Once the history lists the file, it is found there after a crash as well.
    const auto released = qScopeGuard([&handover] { platform::FileClaims::release(handover.claim); });
    if (!m_host.alive())
        return;
    m_host.recordingEnded(*this, handover.result);
    if (m_quitting) {
        // Nobody is left to read an alert, and a transcription would only hold the end up.
        if (handover.failure)
            qCWarning(lcRecording) << "A recording ended with the application:" << handover.failure->message;
        return;
    }
    if (handover.result && m_host.alive())
        m_host.transcribeAfterRecording(*handover.result);
    if (handover.failure && m_host.alive()) {
        const CaptureError& failure = *handover.failure;
        m_host.services().present(failure.title.isEmpty() ? failure.titled(L("Recording failed")) : failure);
    }
}

void ScreenRecordingSession::togglePause()
{
    if (!m_recorder)
        return;
    if (m_recorder->isPaused())
        m_recorder->resume();
    else
        m_recorder->pause();
    setPaused(m_recorder->isPaused());
}

QCoro::Task<void> ScreenRecordingSession::cancel()
{
    if (m_finished)
        co_return;
    auto self = shared_from_this();
    m_finished = true;
    setRunning(false);
    teardown();
    if (m_recorder) {
        auto cancelling = m_recorder->cancel();
        co_await std::move(cancelling);
    }
    if (m_host.alive())
        m_host.recordingEnded(*this, std::nullopt);
}

QCoro::Task<void> ScreenRecordingSession::restart()
{
    if (!m_host.alive() || m_finished)
        co_return;
    auto self = shared_from_this();
    auto cancelling = cancel();
    co_await std::move(cancelling);
    if (m_host.alive())
        m_host.restartRecording(m_area, m_gif, m_source);
}

QCoro::Task<void> ScreenRecordingSession::stopForQuit()
{
    auto self = shared_from_this();
    m_quitting = true;
    if (m_stopping) {
        // The user's own stop is under way; the application ends once it has handed the file over,
        // without waiting for a GIF's conversion.
        m_conversionStop.request_stop();
        co_await qCoro(this, &ScreenRecordingSession::finishedStopping);
    } else {
        auto ending = RecordingSession::stopForQuit();
        co_await std::move(ending);
    }
}

// MARK: camera and teardown

void ScreenRecordingSession::toggleCamera()
{
    const RecordingWindows& windows = m_parts.windows;
    if (m_camera) {
        m_camera->close();
        m_camera.reset();
    } else if (m_gif || !windows.camera) {
        return;
    } else if (!windows.cameraAuthorized()) {
        askForCamera(shared_from_this(), windows.requestCameraAccess,
                     [session = QPointer(this)] { return session && !session->m_camera && session->m_isRunning; });
        return;
    } else {
        m_camera = windows.camera(m_area, settings());
    }
    setCameraOn(m_camera != nullptr);
}

void ScreenRecordingSession::teardown()
{
    m_armedSound.reset();
    std::vector<std::unique_ptr<RecordingWindow>> closed;
    for (auto* window : {&m_frameWindow, &m_dimWindows, &m_controls, &m_clicks, &m_keys, &m_camera})
        if (*window) {
            (*window)->close();
            closed.push_back(std::move(*window));
        }
    // Freed on the event loop: the teardown may run inside a click on the controls panel itself.
    if (!closed.empty())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [held = std::make_shared<decltype(closed)>(std::move(closed))] {},
            Qt::QueuedConnection);
    setCameraOn(false);
    m_panelsAside.clear();
}

// MARK: observable state

void ScreenRecordingSession::setRunning(bool running)
{
    if (std::exchange(m_isRunning, running) != running)
        emit isRunningChanged(running);
}

void ScreenRecordingSession::setPaused(bool paused)
{
    if (std::exchange(m_isPaused, paused) != paused)
        emit isPausedChanged(paused);
}

void ScreenRecordingSession::setCameraOn(bool on)
{
    if (std::exchange(m_cameraOn, on) != on)
        emit cameraOnChanged(on);
}

} // namespace pelmot
