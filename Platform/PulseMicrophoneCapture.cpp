#include "Platform/PulseMicrophoneCapture.h"

#include "Platform/FrameSource.h"
#include "Platform/PulseConnection.h"
#include "Platform/SampleClock.h"

#include <QByteArray>

#include <algorithm>
#include <optional>
#include <vector>

namespace pelmot::platform {

namespace {
// Short blocks keep the stop prompt and the time stamps close to the sound.
constexpr int blockMilliseconds = 10;
// Blocks in a row that had to be waited for: the input delivers as it hears.
constexpr int blocksInTime = 5;
} // namespace

class PulseMicrophoneCapture::Session {
public:
    Session(const AudioCaptureSettings& settings, Callbacks callbacks)
        : m_format{PA_SAMPLE_FLOAT32LE, uint32_t(settings.sampleRate), uint8_t(settings.channels)}
        , m_blockFrames(settings.sampleRate * blockMilliseconds / 1000)
        , m_blockDuration(std::int64_t(m_blockFrames) * 1'000'000'000 / settings.sampleRate)
        , m_device(settings.device ? settings.device->toUtf8() : QByteArray())
        , m_callbacks(std::move(callbacks))
        , m_clock(settings.sampleRate)
        , m_block(std::size_t(m_blockFrames) * std::size_t(settings.channels))
    {
    }

    ~Session()
    {
        if (!m_connection.context())
            return;
        m_connection.lock();
        m_stopping = true;
        PulseConnection::closeStream(m_stream);
        m_connection.unlock();
    }

    std::expected<void, QString> start(bool mayStartServer)
    {
        if (auto connected = m_connection.connect(mayStartServer, [this] { end(End::serverGone); }); !connected)
            return connected;
        m_connection.lock();
        auto opened = open();
        m_running = opened.has_value();
        m_connection.unlock();
        return opened;
    }

    void finish()
    {
        m_connection.lock();
        m_end = hostClockNow();
        m_connection.waitUntil([this] { return m_delivered || m_ended; }, longestFinish);
        m_delivered = true;
        m_connection.unlock();
    }

private:
    // Runs with the loop locked.
    std::expected<void, QString> open()
    {
        const pa_buffer_attr buffering{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1),
                                       uint32_t(m_block.size() * sizeof(float))};
        m_stream = pa_stream_new(m_connection.context(), "Microphone", &m_format, nullptr);
        if (!m_stream)
            return std::unexpected(m_connection.error());
        pa_stream_set_state_callback(m_stream, &Session::streamChanged, this);
        pa_stream_set_read_callback(m_stream, &Session::streamRead, this);
        // The input the user chose is recorded or nothing is: when it goes away, the server would
        // move its capture to whatever input it falls back to.
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | (m_device.isEmpty() ? 0 : PA_STREAM_DONT_MOVE));
        m_asked = hostClockNow();
        if (pa_stream_connect_record(m_stream, m_device.isEmpty() ? nullptr : m_device.constData(), &buffering, flags) < 0)
            return std::unexpected(m_connection.error());
        while (pa_stream_get_state(m_stream) != PA_STREAM_READY) {
            if (!PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
                return std::unexpected(m_connection.error());
            m_connection.wait();
        }
        return {};
    }

    static void streamChanged(pa_stream* stream, void* self)
    {
        auto* session = static_cast<Session*>(self);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            session->end(session->m_connection.isLost() ? End::serverGone : End::sourceGone);
        session->m_connection.signal();
    }

    // A failure while starting is the start's answer; only a capture that ran ends by itself.
    void end(End end)
    {
        if (m_ended || m_stopping)
            return;
        m_ended = true;
        if (m_running && !m_delivered)
            m_callbacks.onEnd(end, m_connection.error());
        m_connection.signal();
    }

    static void streamRead(pa_stream* stream, size_t, void* self)
    {
        auto* session = static_cast<Session*>(self);
        PulseConnection::readAll(stream, session->m_format,
                                 [session](const float* samples, int frames) { session->take(samples, frames); });
    }

    // Gathers the sound into blocks of one length, each handed on once it is whole.
    void take(const float* samples, int frames)
    {
        const std::size_t channels = m_format.channels;
        while (frames > 0) {
            const int part = std::min(frames, m_blockFrames - m_filled);
            std::copy_n(samples, std::size_t(part) * channels,
                        m_block.begin() + std::ptrdiff_t(std::size_t(m_filled) * channels));
            samples += std::size_t(part) * channels;
            frames -= part;
            m_filled += part;
            if (m_filled == m_blockFrames) {
                m_filled = 0;
                handOn();
            }
        }
    }

    void handOn()
    {
        if (m_delivered)
            return;
        const auto arrived = hostClockNow();
        // Some inputs hand a new connection what they held before it, in quick bursts that no
        // arrival times can place; it is older than the capture, and let go until the blocks come
        // as they are heard.
        if (m_inTime < blocksInTime) {
            m_inTime = arrived - m_asked < m_blockDuration / 2 ? 0 : m_inTime + 1;
            m_asked = arrived;
            if (m_end && arrived >= *m_end)
                delivered();
            return;
        }
        const auto heard = m_clock.heard(m_blockFrames, arrived);
        m_callbacks.onChunk(AudioChunk{m_block.data(), m_blockFrames, m_format.channels, int(m_format.rate), heard});
        m_asked = hostClockNow();
        // A reader that fell behind on a busy machine still hands on what the server holds of the
        // time before the end: the last words before Stop.
        if (m_end && heard + m_blockDuration >= *m_end)
            delivered();
    }

    void delivered()
    {
        m_delivered = true;
        m_connection.signal();
    }

    const pa_sample_spec m_format;
    const int m_blockFrames;
    const std::chrono::nanoseconds m_blockDuration;
    // The input chosen; empty for the server's default one.
    const QByteArray m_device;
    const Callbacks m_callbacks;
    SampleClock m_clock;
    std::vector<float> m_block;
    int m_filled = 0;
    // Blocks in a row that came as they were heard, and when the last one came.
    int m_inTime = 0;
    std::chrono::nanoseconds m_asked{};
    // Set by `finish`: the time up to which the sound is handed on.
    std::optional<std::chrono::nanoseconds> m_end;
    pa_stream* m_stream = nullptr;
    bool m_running = false;
    bool m_ended = false;
    bool m_delivered = false;
    bool m_stopping = false;
    // Last, so that its loop stops before anything its callbacks use goes.
    PulseConnection m_connection;
};

std::expected<std::unique_ptr<PulseMicrophoneCapture>, QString>
PulseMicrophoneCapture::start(const AudioCaptureSettings& settings, Callbacks callbacks, bool mayStartServer)
{
    auto session = std::make_unique<Session>(settings, std::move(callbacks));
    if (auto started = session->start(mayStartServer); !started)
        return std::unexpected(started.error());
    return std::unique_ptr<PulseMicrophoneCapture>(new PulseMicrophoneCapture(std::move(session)));
}

PulseMicrophoneCapture::PulseMicrophoneCapture(std::unique_ptr<Session> session)
    : m_session(std::move(session))
{
}

PulseMicrophoneCapture::~PulseMicrophoneCapture() = default;

void PulseMicrophoneCapture::finish()
{
    m_session->finish();
}

} // namespace pelmot::platform
