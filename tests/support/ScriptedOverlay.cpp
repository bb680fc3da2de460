/*
 * Puts scripted selections and recording sessions behind the factories in CaptureServices, so that
 * a test decides what each one answers and when it ends. Both factories capture the object that
 * installed them, which must therefore stay alive and in place as long as they can be called. A
 * held selection or start polls its flag between short timer pauses, so a release takes effect
 * only once the event loop runs.
 */
#include "support/ScriptedOverlay.h"

#include "Quillmark/Capture/CaptureCoordinator.h"

#include <QCoroTimer>
#include <QTimer>

#include <chrono>

namespace pelmot::test {

namespace {

using namespace std::chrono_literals;

QCoro::Task<> pause()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(5ms);
    co_await timer;
}

class ScriptedSelection final : public SelectionController {
public:
    // The flag and the counter are shared with the ScriptedOverlay, so a selection still open
    // after it is gone can go on polling them.
    ScriptedSelection(SelectionPurpose purpose, bool windowMode, OverlayOptions options,
                      std::optional<SelectionOutcome> answer, std::shared_ptr<bool> held, std::shared_ptr<int> open)
        : SelectionController(purpose, windowMode, std::move(options))
        , m_answer(std::move(answer))
        , m_held(std::move(held))
        , m_open(std::move(open))
    {
    }

    QCoro::Task<std::optional<SelectionOutcome>> run() override
    {
        ++*m_open;
        // Like the real overlay, the answer never comes back within the call that opened it.
        do
            co_await pause();
        while (*m_held);
        --*m_open;
        co_return std::optional<SelectionOutcome>(m_answer);
    }

private:
    std::optional<SelectionOutcome> m_answer;
    std::shared_ptr<bool> m_held;
    std::shared_ptr<int> m_open;
};

} // namespace

ScriptedOverlay::ScriptedOverlay(CaptureServices& services)
{
    services.makeSelection = [this](SelectionPurpose purpose, bool windowMode, OverlayOptions options) {
        m_requests->append(Request{purpose, windowMode, options});
        std::optional<SelectionOutcome> answer;
        // The answer is taken when the selection is made, not when it runs, so the order of
        // creation decides which one gets it.
        if (!m_answers.empty()) {
            answer = m_answers.front();
            m_answers.pop_front();
        }
        return std::make_unique<ScriptedSelection>(purpose, windowMode, std::move(options), std::move(answer),
                                                   m_held, m_open);
    };
}

ScriptedRecordingSession::ScriptedRecordingSession(Rect area, bool gif, std::optional<AppMetadata> source,
                                                   RecordingHost host)
    : area(area)
    , source(std::move(source))
    , m_gif(gif)
    , m_host(std::move(host))
{
}

void ScriptedRecordingSession::end(std::optional<CaptureMedia> media)
{
    // Both flags change before the host is told, so a stop() made from within recordingEnded finds
    // the session finished and reports no second end.
    m_running = false;
    m_finished = true;
    m_host.recordingEnded(*this, std::move(media));
}

QCoro::Task<bool> ScriptedRecordingSession::start(std::unique_ptr<ArmedSound> armed)
{
    // Keeps the session alive while suspended, even if its last outside owner lets go.
    auto self = shared_from_this();
    armedSound = std::move(armed);
    do
        co_await pause();
    while (holdStart);
    m_running = startResult;
    co_return startResult;
}

QCoro::Task<void> ScriptedRecordingSession::stop()
{
    auto self = shared_from_this();
    // Counted before the check, so a stop that has nothing to end counts too.
    ++stopCalls;
    if (m_finished || !m_running)
        co_return;
    co_await pause();
    end(result);
}

QCoro::Task<void> ScriptedRecordingSession::cancel()
{
    auto self = shared_from_this();
    end(std::nullopt);
    co_return;
}

QCoro::Task<void> ScriptedRecordingSession::restart()
{
    auto self = shared_from_this();
    // The host hears of the end before it is asked for the next recording.
    co_await cancel();
    m_host.restartRecording(area, m_gif, source);
}

ScriptedRecordings::ScriptedRecordings(CaptureServices& services)
{
    services.makeRecordingSession = [sessions = m_sessions, this](Rect area, bool gif,
                                                                   std::optional<AppMetadata> source,
                                                                   RecordingHost host)
        -> std::shared_ptr<RecordingSession> {
        auto session = RecordingSession::make<ScriptedRecordingSession>(area, gif, std::move(source), std::move(host));
        configure(*session);
        sessions->append(session);
        return session;
    };
}

} // namespace pelmot::test
