#include "Quillmark/Capture/RecordingControl.h"

#include "Quillmark/Capture/CaptureCoordinator.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Capture/CaptureSource.h"
#include "Quillmark/Capture/RememberedAreas.h"
#include "Quillmark/Capture/SoundArming.h"
#include "Quillmark/Recording/RecordingFiles.h"
#include "Quillmark/Recording/RecordingSession.h"
#include "Quillmark/Selection/MouseTap.h"
#include "Quillmark/Selection/SelectionController.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "RecordingKit/ScreenRecorder.h"

namespace pelmot {

namespace {

QCoro::Task<> stopSession(std::shared_ptr<RecordingSession> session)
{
    co_await session->stop();
}

} // namespace

RecordingControl::RecordingControl(Context context)
    : m_context(std::move(context))
{
}

void RecordingControl::publish(std::shared_ptr<RecordingSession> session)
{
    m_recording = std::move(session);
    if (m_context.onRecordingChange)
        m_context.onRecordingChange(m_recording.get());
}

void RecordingControl::toggle()
{
    if (m_recording) {
        stopSession(m_recording);
        return;
    }
    if (m_context.busy)
        return;
    m_context.busy = true;
    chooseAndStart();
}

QCoro::Task<> RecordingControl::chooseAndStart()
{
    auto source = CaptureSource::frontmost();
    SoundArming sound(m_context.settings, m_context.services.armSound);
    // The first recording of the process starts as quickly as the later ones.
    ScreenRecorder::prepareFirstRecording(RecordingFiles::recordingOptions(m_context.settings.value(), false).codec);
    const CaptureSettings& current = m_context.settings.value();
    OverlayOptions options;
    options.crosshairLines = current.crosshairLines;
    options.settings = &m_context.settings;
    if (current.rememberLastRecordingArea)
        options.initialArea = RememberedAreas::lastRecordingArea(m_context.defaults);
    // Taken before the screens are pictured, which may take a while: a drag begun meanwhile is
    // the selection's, not the window's under the pointer.
    auto pointer = MouseTap::holdPointer();
    options.pointer = pointer;
    options.backdrops = co_await Backdrop::captureWithoutCompositor();
    auto selection = m_context.services.makeSelection(SelectionPurpose::recording, false, std::move(options));
    const std::optional<SelectionOutcome> outcome = co_await SelectionController::run(*selection, std::move(pointer));
    selection.reset();
    if (outcome && outcome->kind == SelectionOutcome::Kind::record)
        co_await startRecording(outcome->rect, outcome->gif, std::move(source), sound.take());
    m_context.busy = false;
}

QCoro::Task<> RecordingControl::startRecording(Rect area, bool gif, std::optional<AppMetadata> source,
                                               std::unique_ptr<ArmedSound> armed)
{
    RememberedAreas::setLastRecordingArea(m_context.defaults, area);
    auto session =
        m_context.services.makeRecordingSession(area, gif, std::move(source), m_context.coordinator.recordingHost());
    publish(session);
    const bool started = co_await session->start(std::move(armed));
    // A session that ended or was replaced during its start is not ours to clear.
    if (!started && m_recording == session)
        publish(nullptr);
}

void RecordingControl::restart(Rect area, bool gif, std::optional<AppMetadata> source)
{
    startRecording(area, gif, std::move(source));
}

void RecordingControl::ended(RecordingSession& session, std::optional<CaptureMedia> result)
{
    // An old session that ends late must not hide the recording that runs now.
    if (m_recording.get() == &session) {
        // Kept alive until the end of this call: the session may be in the middle of its own stop.
        auto finished = std::move(m_recording);
        publish(nullptr);
    }
    if (result)
        m_context.afterCapture(*result, m_quitting ? AfterCaptureActions{} : m_context.settings.value().afterRecording);
}

QCoro::Task<> RecordingControl::stopForQuit()
{
    const std::shared_ptr<RecordingSession> session = m_recording;
    if (!session)
        co_return;
    m_quitting = true;
    co_await session->stopForQuit();
    m_quitting = false;
}

} // namespace pelmot
