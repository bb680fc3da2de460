#include "Platform/PulseSystemSoundCapture.h"

#include "Platform/FrameSource.h"
#include "Platform/PulseConnection.h"
#include "Platform/SoundPlayer.h"
#include "Platform/StreamSoundMixer.h"

#include <pulse/introspect.h>
#include <pulse/rtclock.h>
#include <pulse/subscribe.h>
#include <pulse/timeval.h>

#include <QByteArray>

#include <cstring>
#include <map>

#include <unistd.h>

namespace pelmot::platform {

namespace {
// Short fragments keep the blocks' time stamps close to the sound.
constexpr int fragmentMilliseconds = 10;
// Long enough for a stream's sound of the same cycles, and the answer who plays it, to come in
// well before its block is handed on, on a busy machine too.
constexpr std::chrono::milliseconds mixHoldBack{150};
// A stream's last sound may still be on its way when the server says the stream is gone.
constexpr pa_usec_t tailOfAGoneStream = 500 * PA_USEC_PER_MSEC;
// An output rendering this far ahead was asked by nobody for less: our short blocks would reach it
// only once it has played out what it rendered, and a player starting meanwhile is heard that late.
constexpr pa_usec_t renderedFarAhead = 200 * PA_USEC_PER_MSEC;

enum class Player { us, other, unknown };

// Our sounds carry this process's id, or, when the server plays them from its sample cache on
// our behalf, our application id.
Player playerOf(const pa_proplist* properties)
{
    const char* process = pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_ID);
    const char* application = pa_proplist_gets(properties, PA_PROP_APPLICATION_ID);
    if ((process && QByteArray(process) == QByteArray::number(::getpid()))
        || (application && std::strcmp(application, SoundPlayer::applicationId) == 0))
        return Player::us;
    return process ? Player::other : Player::unknown;
}
} // namespace

class PulseSystemSoundCapture::Session {
public:
    Session(const AudioCaptureSettings& settings, Callbacks callbacks)
        : m_format{PA_SAMPLE_FLOAT32LE, uint32_t(settings.sampleRate), uint8_t(settings.channels)}
        , m_buffering{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1),
                      uint32_t(settings.sampleRate * fragmentMilliseconds / 1000 * settings.channels * int(sizeof(float)))}
        , m_mixer({settings.sampleRate, settings.channels}, mixHoldBack, std::move(callbacks.onChunk))
        , m_onEnd(std::move(callbacks.onEnd))
    {
    }

    ~Session()
    {
        if (!m_connection.context())
            return;
        m_connection.lock();
        m_stopping = true;
        for (auto& [id, input] : m_inputs)
            endInput(input);
        m_inputs.clear();
        PulseConnection::closeStream(m_output);
        m_mixer.flush();
        m_connection.unlock();
    }

    std::expected<void, QString> start(bool mayStartServer)
    {
        if (auto connected = m_connection.connect(mayStartServer, [this] { fail(End::serverGone); }); !connected)
            return connected;
        m_connection.lock();
        auto started = connect();
        m_running = started.has_value();
        m_connection.unlock();
        return started;
    }

    // Waits until the sound heard up to now has been handed on: the output's sound of that time
    // is still on its way from the server, more so on a busy machine, and the streams' sound of
    // it goes on only as the output's comes.
    void finish()
    {
        const auto end = hostClockNow() + mixHoldBack;
        m_connection.lock();
        m_finishing = true;
        m_connection.waitUntil([this, end] { return m_outputHeard >= end || m_failed; }, longestFinish);
        m_connection.unlock();
    }

private:
    struct Input {
        uint32_t id = PA_INVALID_INDEX;
        pa_stream* stream = nullptr;
        Player player = Player::unknown;
        // The client whose properties say who plays it, while they are being asked for.
        uint32_t askedClient = PA_INVALID_INDEX;
        pa_time_event* closing = nullptr;
        Session* session = nullptr;
    };

    // Runs with the loop locked.
    std::expected<void, QString> connect()
    {
        pa_context* context = m_connection.context();
        pa_operation* asked = pa_context_get_sink_info_by_name(context, "@DEFAULT_SINK@", &Session::sinkFound, this);
        if (!m_connection.waitFor(asked) || m_sink == PA_INVALID_INDEX)
            return std::unexpected(QStringLiteral("the sound server has no output"));

        m_output = pa_stream_new(context, "System audio", &m_format, nullptr);
        if (!m_output)
            return std::unexpected(m_connection.error());
        pa_stream_set_state_callback(m_output, &Session::outputChanged, this);
        pa_stream_set_read_callback(m_output, &Session::outputRead, this);
        if (pa_stream_connect_record(m_output, m_monitor.constData(), &m_buffering, PA_STREAM_ADJUST_LATENCY) < 0)
            return std::unexpected(m_connection.error());
        while (pa_stream_get_state(m_output) != PA_STREAM_READY) {
            if (!PA_STREAM_IS_GOOD(pa_stream_get_state(m_output)))
                return std::unexpected(m_connection.error());
            m_connection.wait();
        }
        if (m_restartable)
            restartOutput();
        m_outputSettled = true;

        // Watching first, listing then: a stream that starts in between is seen, maybe twice.
        pa_context_set_subscribe_callback(context, &Session::serverChanged, this);
        if (!m_connection.waitFor(
                pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK_INPUT, &PulseConnection::answered, &m_connection)))
            return std::unexpected(m_connection.error());
        if (!m_connection.waitFor(pa_context_get_sink_input_info_list(context, &Session::inputListed, this)))
            return std::unexpected(m_connection.error());
        return {};
    }

    // An idle output without hardware behind it plays to nobody now: stopped and started again,
    // it renders afresh in the short blocks our stream asks for, at once instead of seconds later.
    void restartOutput()
    {
        for (const int suspended : {1, 0})
            m_connection.waitFor(pa_context_suspend_sink_by_index(m_connection.context(), m_sink, suspended,
                                                                  &PulseConnection::answered, &m_connection));
    }

    void forget(pa_operation* operation)
    {
        if (operation)
            pa_operation_unref(operation);
    }

    // A failure while starting is the start's answer; only a capture that ran ends by itself.
    void fail(End end)
    {
        if (m_failed || m_stopping)
            return;
        m_failed = true;
        if (m_running)
            m_onEnd(end, m_connection.error());
        m_connection.signal();
    }

    // MARK: the output

    static void sinkFound(pa_context*, const pa_sink_info* sink, int last, void* self)
    {
        auto* session = static_cast<Session*>(self);
        if (!last && sink) {
            session->m_sink = sink->index;
            session->m_monitor = sink->monitor_source_name;
            session->m_restartable = !(sink->flags & PA_SINK_HARDWARE) && sink->state == PA_SINK_IDLE
                && sink->configured_latency > renderedFarAhead;
        }
        session->m_connection.signal();
    }

    static void outputChanged(pa_stream* stream, void* self)
    {
        auto* session = static_cast<Session*>(self);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            session->fail(session->m_connection.isLost() ? End::serverGone : End::sourceGone);
        session->m_connection.signal();
    }

    static void outputRead(pa_stream* stream, size_t, void* self)
    {
        auto* session = static_cast<Session*>(self);
        // What came before the output's restart would leave a gap in the time line.
        if (!session->m_outputSettled) {
            PulseConnection::readAll(stream, session->m_format, [](const float*, int) {});
            return;
        }
        // Only the output's sample count matters: it is the time line the streams are laid on.
        // Its blocks are stamped when they arrive, less no latency: an output's sound reaches its
        // monitor when it is handed to the device, and the latency the server gives for a monitor
        // is how far ahead the device is fed, which swings by most of a second when a player
        // starts and is no measure of when the block was heard.
        PulseConnection::readAll(stream, session->m_format, [session](const float*, int frames) {
            session->m_outputHeard = hostClockNow();
            session->m_mixer.outputAdvanced(frames, session->m_outputHeard);
        });
        if (session->m_finishing)
            session->m_connection.signal();
    }

    // MARK: the streams played into it

    static void serverChanged(pa_context* context, pa_subscription_event_type_t event, uint32_t id, void* self)
    {
        auto* session = static_cast<Session*>(self);
        if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT || session->m_stopping)
            return;
        switch (event & PA_SUBSCRIPTION_EVENT_TYPE_MASK) {
        case PA_SUBSCRIPTION_EVENT_NEW:
            // Recorded at once, and asked about meanwhile, so that its first sound is not missed.
            session->watch(id);
            break;
        case PA_SUBSCRIPTION_EVENT_CHANGE:
            // A stream moved here from another output.
            if (!session->m_inputs.contains(id))
                session->forget(pa_context_get_sink_input_info(context, id, &Session::inputListed, session));
            break;
        case PA_SUBSCRIPTION_EVENT_REMOVE:
            session->inputGone(id);
            break;
        }
    }

    static void inputListed(pa_context*, const pa_sink_input_info* info, int last, void* self)
    {
        auto* session = static_cast<Session*>(self);
        if (!last && info && info->sink == session->m_sink && playerOf(info->proplist) != Player::us
            && !session->m_stopping)
            session->watch(info->index);
        session->m_connection.signal();
    }

    void watch(uint32_t id)
    {
        auto [it, added] = m_inputs.try_emplace(id);
        if (!added)
            return;
        Input& input = it->second;
        input.id = id;
        input.session = this;
        input.stream = pa_stream_new(m_connection.context(), "System audio", &m_format, nullptr);
        if (!input.stream || pa_stream_set_monitor_stream(input.stream, id) < 0) {
            PulseConnection::closeStream(input.stream);
            m_inputs.erase(it);
            return;
        }
        pa_stream_set_state_callback(input.stream, &Session::inputChanged, &input);
        pa_stream_set_read_callback(input.stream, &Session::inputRead, &input);
        if (pa_stream_connect_record(input.stream, m_monitor.constData(), &m_buffering, PA_STREAM_ADJUST_LATENCY) < 0) {
            PulseConnection::closeStream(input.stream);
            m_inputs.erase(it);
            return;
        }
        forget(pa_context_get_sink_input_info(m_connection.context(), id, &Session::inputIdentified, this));
    }

    static void inputIdentified(pa_context* context, const pa_sink_input_info* info, int last, void* self)
    {
        auto* session = static_cast<Session*>(self);
        if (last || !info)
            return;
        const auto it = session->m_inputs.find(info->index);
        if (it == session->m_inputs.end())
            return;
        Input& input = it->second;
        if (info->sink != session->m_sink) {
            // Not heard in this output: nothing of it belongs in its recording.
            session->m_mixer.excludeStream(input.id);
            session->endInput(input);
            session->m_inputs.erase(it);
            return;
        }
        const Player player = playerOf(info->proplist);
        if (player == Player::unknown && info->client != PA_INVALID_INDEX) {
            input.askedClient = info->client;
            session->forget(pa_context_get_client_info(context, info->client, &Session::clientIdentified, session));
            return;
        }
        session->decide(input, player);
    }

    static void clientIdentified(pa_context*, const pa_client_info* client, int last, void* self)
    {
        auto* session = static_cast<Session*>(self);
        if (last || !client)
            return;
        const Player player = playerOf(client->proplist);
        for (auto& [id, input] : session->m_inputs)
            if (input.askedClient == client->index) {
                input.askedClient = PA_INVALID_INDEX;
                session->decide(input, player);
            }
    }

    void decide(Input& input, Player player)
    {
        input.player = player == Player::us ? Player::us : Player::other;
        if (input.player == Player::other) {
            m_mixer.includeStream(input.id);
            return;
        }
        // Kept as known, so that a later change of it is not taken for a stream come from elsewhere.
        m_mixer.excludeStream(input.id);
        endInput(input);
    }

    static void inputChanged(pa_stream* stream, void* self)
    {
        auto* input = static_cast<Input*>(self);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            return;
        // Moved away or gone; if it comes back here it is recorded afresh.
        Session* session = input->session;
        session->endInput(*input);
        session->m_inputs.erase(input->id);
    }

    static void inputRead(pa_stream* stream, size_t, void* self)
    {
        auto* input = static_cast<Input*>(self);
        Session* session = input->session;
        PulseConnection::readAll(stream, session->m_format, [session, input](const float* samples, int frames) {
            session->m_mixer.streamPlayed(input->id, samples, frames, hostClockNow());
        });
    }

    void inputGone(uint32_t id)
    {
        const auto it = m_inputs.find(id);
        if (it == m_inputs.end())
            return;
        Input& input = it->second;
        if (!input.stream) {
            m_inputs.erase(it);
            return;
        }
        if (!input.closing)
            input.closing = pa_context_rttime_new(m_connection.context(), pa_rtclock_now() + tailOfAGoneStream,
                                                  &Session::goneStreamHeard, &input);
    }

    static void goneStreamHeard(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
    {
        auto* input = static_cast<Input*>(self);
        Session* session = input->session;
        session->endInput(*input);
        session->m_inputs.erase(input->id);
    }

    void endInput(Input& input)
    {
        if (input.closing) {
            m_connection.api()->time_free(input.closing);
            input.closing = nullptr;
        }
        PulseConnection::closeStream(input.stream);
        m_mixer.streamEnded(input.id);
    }

    const pa_sample_spec m_format;
    const pa_buffer_attr m_buffering;
    StreamSoundMixer m_mixer;
    std::function<void(End, const QString&)> m_onEnd;
    uint32_t m_sink = PA_INVALID_INDEX;
    QByteArray m_monitor;
    bool m_restartable = false;
    pa_stream* m_output = nullptr;
    bool m_outputSettled = false;
    // Each stream of the output by its server index; an input's address is its streams' callback data.
    std::map<uint32_t, Input> m_inputs;
    // When the output's last sound so far was heard.
    std::chrono::nanoseconds m_outputHeard{};
    bool m_running = false;
    bool m_finishing = false;
    bool m_failed = false;
    bool m_stopping = false;
    // Last, so that its loop stops before anything its callbacks use goes.
    PulseConnection m_connection;
};

std::expected<std::unique_ptr<PulseSystemSoundCapture>, QString>
PulseSystemSoundCapture::start(const AudioCaptureSettings& settings, Callbacks callbacks, bool mayStartServer)
{
    auto session = std::make_unique<Session>(settings, std::move(callbacks));
    if (auto started = session->start(mayStartServer); !started)
        return std::unexpected(started.error());
    return std::unique_ptr<PulseSystemSoundCapture>(new PulseSystemSoundCapture(std::move(session)));
}

PulseSystemSoundCapture::PulseSystemSoundCapture(std::unique_ptr<Session> session)
    : m_session(std::move(session))
{
}

// Nobody waits for the sound of a capture that is only let go.
PulseSystemSoundCapture::~PulseSystemSoundCapture() = default;

void PulseSystemSoundCapture::finish()
{
    m_session->finish();
}

} // namespace pelmot::platform
