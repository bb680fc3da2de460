/*
 * A recording session that never gets going: start logs a line and reports false, stop finishes at
 * once, and cancel and restart do no more than pass word to the coordinator, as long as that still
 * exists.
 */
#include "Quillmark/Recording/UnavailableRecordingSession.h"

#include "Platform/Logging.h"
#include "Quillmark/Capture/CaptureCoordinator.h"

namespace pelmot {

UnavailableRecordingSession::UnavailableRecordingSession(Rect area, bool gif, std::optional<AppMetadata> source,
                                                         CaptureCoordinator& coordinator)
    : m_area(area)
    , m_gif(gif)
    , m_source(std::move(source))
    , m_coordinator(&coordinator)
{
}

QCoro::Task<bool> UnavailableRecordingSession::start()
{
    qCInfo(lcRecording) << "screen recording is not available yet";
    co_return false;
}

QCoro::Task<void> UnavailableRecordingSession::stop()
{
    co_return;
}

QCoro::Task<void> UnavailableRecordingSession::cancel()
{
    // Keeps the session alive to the end of the coroutine, should the coordinator let go of it in
    // recordingEnded.
    auto self = shared_from_this();
    if (m_coordinator)
        m_coordinator->recordingEnded(*this, std::nullopt);
    co_return;
}

QCoro::Task<void> UnavailableRecordingSession::restart()
{
    // The members are read after cancel has finished and dropped its own reference, so restart
    // holds one too.
    auto self = shared_from_this();
    co_await cancel();
    if (m_coordinator)
        m_coordinator->restartRecording(m_area, m_gif, m_source);
}

} // namespace pelmot
