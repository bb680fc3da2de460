/*
 * Keeps one capture going across several sessions with the sound server. start opens the first
 * session itself, so that its failure can be returned, then starts a thread that sleeps until
 * ended reports the server gone and opens the next one. Chunks pass through handOn, which fills
 * the lost time with silence. m_mutex guards m_session, m_serverGone and m_stopping while the
 * thread runs; m_afterGap and m_handedOnUntil are set outside it, and other threads touch them
 * only while no session is open.
 */
#include "Platform/PulseAudioCapture.h"

#include "Platform/Logging.h"
#include "Platform/PulseMicrophoneCapture.h"
#include "Platform/PulseSystemSoundCapture.h"

#include <vector>

namespace pelmot::platform {

namespace {
using namespace std::chrono_literals;

// A server being restarted is back within moments; asking again this often finds it soon after.
constexpr auto reconnectionInterval = 200ms;

// 480 frames at 48000 Hz give 10,000,000 ns, or 10 ms. Multiplying first keeps the fraction that
// dividing first would drop.
std::chrono::nanoseconds framesTime(std::int64_t frames, int sampleRate)
{
    return std::chrono::nanoseconds(frames * 1'000'000'000 / sampleRate);
}
} // namespace

PulseAudioCapture::~PulseAudioCapture()
{
    // The thread goes first, as it could open another session. The session is closed here, while
    // the members its callbacks use, some declared after m_session, still exist.
    end();
    m_session.reset();
}

std::expected<void, QString> PulseAudioCapture::start(const AudioCaptureSettings& settings,
                                                      std::function<void(const AudioChunk&)> onChunk,
                                                      std::function<void(const QString&)> onFailure)
{
    // end joins the thread, so joinable means started and not yet stopped. A failed start leaves
    // no thread and can be tried again.
    if (m_reconnecting.joinable())
        return std::unexpected(QStringLiteral("the capture is already running"));
    m_settings = settings;
    m_onChunk = std::move(onChunk);
    m_onFailure = std::move(onFailure);
    m_serverGone = m_stopping = m_afterGap = false;
    m_handedOnUntil.reset();
    auto session = open(true);
    if (!session)
        return std::unexpected(session.error());
    {
        const std::lock_guard lock(m_mutex);
        m_session = std::move(*session);
    }
    m_reconnecting = std::thread([this] { reconnect(); });
    return {};
}

std::expected<std::unique_ptr<PulseCaptureSession>, QString> PulseAudioCapture::open(bool mayStartServer)
{
    PulseCaptureSession::Callbacks callbacks{
        [this](const AudioChunk& chunk) { handOn(chunk); },
        [this](PulseCaptureSession::End end, const QString& reason) { ended(end, reason); }};
    if (m_settings.source == AudioSource::microphone)
        return PulseMicrophoneCapture::start(m_settings, std::move(callbacks), mayStartServer);
    return PulseSystemSoundCapture::start(m_settings, std::move(callbacks), mayStartServer);
}

void PulseAudioCapture::handOn(const AudioChunk& chunk)
{
    if (std::exchange(m_afterGap, false) && m_handedOnUntil) {
        // A gap of 2.5 s at 48000 Hz misses 120000 frames, handed on as 48000, 48000 and 24000.
        // When the new chunk starts at or before the old end, the count is not positive and no
        // silence is added.
        const std::int64_t missing = (chunk.hostTime - *m_handedOnUntil).count() * chunk.sampleRate / 1'000'000'000;
        // In pieces of a second at most, so that a long gap takes no more memory than a short one.
        const std::vector<float> silence(std::size_t(chunk.sampleRate) * std::size_t(chunk.channels), 0.0f);
        for (std::int64_t done = 0; done < missing;) {
            const int frames = int(std::min<std::int64_t>(missing - done, chunk.sampleRate));
            m_onChunk(AudioChunk{silence.data(), frames, chunk.channels, chunk.sampleRate,
                                 *m_handedOnUntil + framesTime(done, chunk.sampleRate)});
            done += frames;
        }
    }
    m_onChunk(chunk);
    m_handedOnUntil = chunk.hostTime + framesTime(chunk.frames, chunk.sampleRate);
}

void PulseAudioCapture::ended(PulseCaptureSession::End end, const QString& reason)
{
    if (end == PulseCaptureSession::End::sourceGone) {
        m_onFailure(reason);
        return;
    }
    qCInfo(lcRecording).noquote() << "The sound server went away:" << reason << "- the sound capture waits for it";
    {
        const std::lock_guard lock(m_mutex);
        m_serverGone = true;
    }
    m_changed.notify_all();
}

void PulseAudioCapture::reconnect()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_serverGone || m_stopping; });
        if (m_stopping)
            return;
        // Closed here, never on its own loop thread; what it still holds is handed on first.
        std::unique_ptr<PulseCaptureSession> gone = std::move(m_session);
        // Cleared before the next session opens, so that a loss of that one sets it again and
        // wakes the next wait.
        m_serverGone = false;
        // The lock is off while a session closes or opens, as its loop thread may be in ended,
        // waiting for the same mutex.
        lock.unlock();
        gone.reset();
        // Set only once the old session is closed, whose last chunks would otherwise use up the
        // flag, and before the new one can deliver.
        m_afterGap = true;
        lock.lock();
        while (!m_stopping && !m_session) {
            lock.unlock();
            // Never starts a server of its own beside the one the desktop is bringing back.
            auto session = open(false);
            lock.lock();
            if (session) {
                qCInfo(lcRecording) << "The sound server is back; the sound capture goes on";
                m_session = std::move(*session);
            } else {
                // Pauses between attempts, but a stop ends the pause at once.
                m_changed.wait_for(lock, reconnectionInterval, [this] { return m_stopping; });
            }
        }
    }
}

void PulseAudioCapture::stop()
{
    // With the thread joined, nobody can put in a new session after m_session is taken.
    end();
    // The session's own sound of the time before the stop is handed on in full.
    std::unique_ptr<PulseCaptureSession> session;
    {
        const std::lock_guard lock(m_mutex);
        session = std::move(m_session);
    }
    if (session)
        session->finish();
}

void PulseAudioCapture::end()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_reconnecting.joinable())
        m_reconnecting.join();
}

} // namespace pelmot::platform
