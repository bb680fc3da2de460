#include "Platform/PulseSystemSoundCapture.h"

#include "Platform/FrameSource.h"
#include "Platform/SoundPlayer.h"
#include "Platform/StreamSoundMixer.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <QByteArray>

#include <cstring>
#include <map>
#include <vector>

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
// How long a stop waits for the sound heard before it, from a server that has stopped delivering.
constexpr pa_usec_t longestWaitForTheEnd = 1000 * PA_USEC_PER_MSEC;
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
    Session(const AudioCaptureSettings& settings, std::function<void(const AudioChunk&)> onChunk,
            std::function<void(const QString&)> onFailure)
        : m_format{PA_SAMPLE_FLOAT32LE, uint32_t(settings.sampleRate), uint8_t(settings.channels)}
        , m_buffering{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1),
                      uint32_t(settings.sampleRate * fragmentMilliseconds / 1000 * settings.channels * int(sizeof(float)))}
        , m_mixer({settings.sampleRate, settings.channels}, mixHoldBack, std::move(onChunk))
        , m_onFailure(std::move(onFailure))
        , m_loop(pa_threaded_mainloop_new())
    {
    }

    ~Session()
    {
        if (m_context) {
            pa_threaded_mainloop_lock(m_loop);
            m_stopping = true;
            for (auto& [id, input] : m_inputs)
                endInput(input);
            m_inputs.clear();
            closeStream(m_output);
            m_mixer.flush();
            pa_context_disconnect(m_context);
            pa_threaded_mainloop_unlock(m_loop);
        }
        if (!m_loop)
            return;
        pa_threaded_mainloop_stop(m_loop);
        if (m_context)
            pa_context_unref(m_context);
        pa_threaded_mainloop_free(m_loop);
    }

    std::expected<void, QString> start()
    {
        if (!m_loop)
            return std::unexpected(QStringLiteral("no sound server loop"));
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Pelmot");
        if (!m_context)
            return std::unexpected(QStringLiteral("no sound server connection"));
        pa_context_set_state_callback(m_context, &Session::contextChanged, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
            return std::unexpected(serverError());
        if (pa_threaded_mainloop_start(m_loop) < 0)
            return std::unexpected(QStringLiteral("no sound server loop"));
        pa_threaded_mainloop_lock(m_loop);
        auto started = connect();
        m_running = started.has_value();
        pa_threaded_mainloop_unlock(m_loop);
        return started;
    }

    // Waits until the sound heard up to now has been handed on: the output's sound of that time
    // is still on its way from the server, more so on a busy machine, and the streams' sound of
    // it goes on only as the output's comes.
    void finish()
    {
        const auto end = hostClockNow() + mixHoldBack;
        pa_threaded_mainloop_lock(m_loop);
        m_finishing = true;
        pa_time_event* deadline =
            pa_context_rttime_new(m_context, pa_rtclock_now() + longestWaitForTheEnd, &Session::gaveUpWaiting, this);
        while (deadline && m_outputHeard < end && !m_gaveUpWaiting && !m_failed)
            pa_threaded_mainloop_wait(m_loop);
        if (deadline)
            pa_threaded_mainloop_get_api(m_loop)->time_free(deadline);
        pa_threaded_mainloop_unlock(m_loop);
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
        while (pa_context_get_state(m_context) != PA_CONTEXT_READY) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
                return std::unexpected(serverError());
            pa_threaded_mainloop_wait(m_loop);
        }
        pa_operation* asked = pa_context_get_sink_info_by_name(m_context, "@DEFAULT_SINK@", &Session::sinkFound, this);
        if (!waitFor(asked) || m_sink == PA_INVALID_INDEX)
            return std::unexpected(QStringLiteral("the sound server has no output"));

        m_output = pa_stream_new(m_context, "System audio", &m_format, nullptr);
        if (!m_output)
            return std::unexpected(serverError());
        pa_stream_set_state_callback(m_output, &Session::outputChanged, this);
        pa_stream_set_read_callback(m_output, &Session::outputRead, this);
        if (pa_stream_connect_record(m_output, m_monitor.constData(), &m_buffering, PA_STREAM_ADJUST_LATENCY) < 0)
            return std::unexpected(serverError());
        while (pa_stream_get_state(m_output) != PA_STREAM_READY) {
            if (!PA_STREAM_IS_GOOD(pa_stream_get_state(m_output)))
                return std::unexpected(serverError());
            pa_threaded_mainloop_wait(m_loop);
        }
        if (m_restartable)
            restartOutput();
        m_outputSettled = true;

        // Watching first, listing then: a stream that starts in between is seen, maybe twice.
        pa_context_set_subscribe_callback(m_context, &Session::serverChanged, this);
        if (!waitFor(pa_context_subscribe(m_context, PA_SUBSCRIPTION_MASK_SINK_INPUT, &Session::answered, this)))
            return std::unexpected(serverError());
        if (!waitFor(pa_context_get_sink_input_info_list(m_context, &Session::inputListed, this)))
            return std::unexpected(serverError());
        return {};
    }

    // An idle output without hardware behind it plays to nobody now: stopped and started again,
    // it renders afresh in the short blocks our stream asks for, at once instead of seconds later.
    void restartOutput()
    {
        waitFor(pa_context_suspend_sink_by_index(m_context, m_sink, 1, &Session::answered, this));
        waitFor(pa_context_suspend_sink_by_index(m_context, m_sink, 0, &Session::answered, this));
    }

    bool waitFor(pa_operation* operation)
    {
        if (!operation)
            return false;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(m_loop);
        const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
        pa_operation_unref(operation);
        return done;
    }

    static void answered(pa_context*, int, void* self)
    {
        pa_threaded_mainloop_signal(static_cast<Session*>(self)->m_loop, 0);
    }

    void forget(pa_operation* operation)
    {
        if (operation)
            pa_operation_unref(operation);
    }

    QString serverError() const { return QString::fromUtf8(pa_strerror(pa_context_errno(m_context))); }

    static void gaveUpWaiting(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
    {
        auto* session = static_cast<Session*>(self);
        session->m_gaveUpWaiting = true;
        pa_threaded_mainloop_signal(session->m_loop, 0);
    }

    // A failure while starting is the start's answer; only a capture that ran ends by itself.
    void fail(const QString& reason)
    {
        if (m_failed || m_stopping)
            return;
        m_failed = true;
        if (m_running)
            m_onFailure(reason);
        pa_threaded_mainloop_signal(m_loop, 0);
    }

    static void closeStream(pa_stream*& stream)
    {
        if (!stream)
            return;
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }

    // MARK: the output

    static void contextChanged(pa_context* context, void* self)
    {
        auto* session = static_cast<Session*>(self);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            session->fail(session->serverError());
        pa_threaded_mainloop_signal(session->m_loop, 0);
    }

    static void sinkFound(pa_context*, const pa_sink_info* sink, int last, void* self)
    {
        auto* session = static_cast<Session*>(self);
        if (!last && sink) {
            session->m_sink = sink->index;
            session->m_monitor = sink->monitor_source_name;
            session->m_restartable = !(sink->flags & PA_SINK_HARDWARE) && sink->state == PA_SINK_IDLE
                && sink->configured_latency > renderedFarAhead;
        }
        pa_threaded_mainloop_signal(session->m_loop, 0);
    }

    static void outputChanged(pa_stream* stream, void* self)
    {
        auto* session = static_cast<Session*>(self);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            session->fail(session->serverError());
        pa_threaded_mainloop_signal(session->m_loop, 0);
    }

    static void outputRead(pa_stream* stream, size_t, void* self)
    {
        auto* session = static_cast<Session*>(self);
        // What came before the output's restart would leave a gap in the time line.
        if (!session->m_outputSettled) {
            readAll(stream, session->m_format, [](const float*, int) {});
            return;
        }
        // Only the output's sample count matters: it is the time line the streams are laid on.
        // Its blocks are stamped when they arrive, less no latency: an output's sound reaches its
        // monitor when it is handed to the device, and the latency the server gives for a monitor
        // is how far ahead the device is fed, which swings by most of a second when a player
        // starts and is no measure of when the block was heard.
        readAll(stream, session->m_format, [session](const float*, int frames) {
            session->m_outputHeard = hostClockNow();
            session->m_mixer.outputAdvanced(frames, session->m_outputHeard);
        });
        if (session->m_finishing)
            pa_threaded_mainloop_signal(session->m_loop, 0);
    }

    // Hands on every block the server has delivered; a hole in the recording is silence.
    template <typename Use>
    static void readAll(pa_stream* stream, const pa_sample_spec& format, Use use)
    {
        static const std::vector<float> silence(std::size_t(format.rate), 0.0f);
        const std::size_t frameBytes = pa_frame_size(&format);
        for (;;) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                return;
            const int frames = int(bytes / frameBytes);
            if (data)
                use(static_cast<const float*>(data), frames);
            else
                for (int done = 0; done < frames;) {
                    const int part = std::min(frames - done, int(silence.size()) / format.channels);
                    use(silence.data(), part);
                    done += part;
                }
            pa_stream_drop(stream);
        }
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
        pa_threaded_mainloop_signal(session->m_loop, 0);
    }

    void watch(uint32_t id)
    {
        auto [it, added] = m_inputs.try_emplace(id);
        if (!added)
            return;
        Input& input = it->second;
        input.id = id;
        input.session = this;
        input.stream = pa_stream_new(m_context, "System audio", &m_format, nullptr);
        if (!input.stream || pa_stream_set_monitor_stream(input.stream, id) < 0) {
            closeStream(input.stream);
            m_inputs.erase(it);
            return;
        }
        pa_stream_set_state_callback(input.stream, &Session::inputChanged, &input);
        pa_stream_set_read_callback(input.stream, &Session::inputRead, &input);
        if (pa_stream_connect_record(input.stream, m_monitor.constData(), &m_buffering, PA_STREAM_ADJUST_LATENCY) < 0) {
            closeStream(input.stream);
            m_inputs.erase(it);
            return;
        }
        forget(pa_context_get_sink_input_info(m_context, id, &Session::inputIdentified, this));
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
        readAll(stream, session->m_format, [session, input](const float* samples, int frames) {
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
            input.closing = pa_context_rttime_new(m_context, pa_rtclock_now() + tailOfAGoneStream,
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
            pa_threaded_mainloop_get_api(m_loop)->time_free(input.closing);
            input.closing = nullptr;
        }
        closeStream(input.stream);
        m_mixer.streamEnded(input.id);
    }

    const pa_sample_spec m_format;
    const pa_buffer_attr m_buffering;
    StreamSoundMixer m_mixer;
    std::function<void(const QString&)> m_onFailure;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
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
    bool m_gaveUpWaiting = false;
    bool m_failed = false;
    bool m_stopping = false;
};

PulseSystemSoundCapture::PulseSystemSoundCapture() = default;

// Nobody waits for the sound of a capture that is only let go.
PulseSystemSoundCapture::~PulseSystemSoundCapture() = default;

std::expected<void, QString> PulseSystemSoundCapture::start(const AudioCaptureSettings& settings,
                                                            std::function<void(const AudioChunk&)> onChunk,
                                                            std::function<void(const QString&)> onFailure)
{
    if (m_session)
        return std::unexpected(QStringLiteral("the capture is already running"));
    auto session = std::make_unique<Session>(settings, std::move(onChunk), std::move(onFailure));
    if (auto started = session->start(); !started)
        return started;
    m_session = std::move(session);
    return {};
}

void PulseSystemSoundCapture::stop()
{
    if (m_session)
        m_session->finish();
    m_session.reset();
}

} // namespace pelmot::platform
