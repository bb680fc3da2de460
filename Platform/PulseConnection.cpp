/*
 * Holds a connection to the sound server, whose events run on a loop thread of its own. connect
 * starts that thread and blocks until the server accepts or refuses; afterwards callers send
 * requests and sleep in waitFor or waitUntil until a callback on the loop thread signals them. The
 * loop's lock guards what both sides share and must be held around these waits.
 */
#include "Platform/PulseConnection.h"

#include <pulse/error.h>
#include <pulse/rtclock.h>

#include <utility>

namespace pelmot::platform {

PulseConnection::PulseConnection()
    : m_loop(pa_threaded_mainloop_new())
{
}

PulseConnection::~PulseConnection()
{
    if (!m_loop)
        return;
    // The callback is removed first, so that our own disconnect is not reported as a loss. The
    // loop is stopped without the lock, which its thread needs to finish, and the context is
    // released once that thread is gone.
    if (m_context) {
        lock();
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        unlock();
    }
    pa_threaded_mainloop_stop(m_loop);
    if (m_context)
        pa_context_unref(m_context);
    pa_threaded_mainloop_free(m_loop);
}

std::expected<void, QString> PulseConnection::connect(bool mayStartServer, std::function<void()> onLost)
{
    if (!m_loop)
        return std::unexpected(QStringLiteral("no sound server loop"));
    m_onLost = std::move(onLost);
    m_context = pa_context_new(api(), "Pelmot");
    if (!m_context)
        return std::unexpected(QStringLiteral("no sound server connection"));
    // Set before connecting, so that no change of state is missed by the wait below.
    pa_context_set_state_callback(m_context, &PulseConnection::contextChanged, this);
    if (pa_context_connect(m_context, nullptr, mayStartServer ? PA_CONTEXT_NOFLAGS : PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return std::unexpected(error());
    if (pa_threaded_mainloop_start(m_loop) < 0)
        return std::unexpected(QStringLiteral("no sound server loop"));
    lock();
    while (PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)) && pa_context_get_state(m_context) != PA_CONTEXT_READY)
        wait();
    // Until this is true, contextChanged does not call m_onLost, so a failed connect is told only
    // by the returned error.
    m_ready = pa_context_get_state(m_context) == PA_CONTEXT_READY;
    std::expected<void, QString> connected;
    if (!m_ready)
        connected = std::unexpected(error());
    unlock();
    return connected;
}

void PulseConnection::contextChanged(pa_context* context, void* self)
{
    auto* connection = static_cast<PulseConnection*>(self);
    // The exchange lets m_onLost run at most once for a connection. It runs on the loop thread.
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) && std::exchange(connection->m_ready, false)
        && connection->m_onLost)
        connection->m_onLost();
    connection->signal();
}

// Returns when done holds, the time is up or the connection is lost, without saying which, so the
// caller has to look again. Without a timer it returns at once rather than risk waiting forever.
void PulseConnection::waitUntil(const std::function<bool()>& done, std::chrono::microseconds longest)
{
    struct Deadline {
        PulseConnection* connection;
        bool passed = false;
    } deadline{this};
    pa_time_event* timer = pa_context_rttime_new(
        m_context, pa_rtclock_now() + pa_usec_t(longest.count()),
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
            auto* reached = static_cast<Deadline*>(data);
            reached->passed = true;
            reached->connection->signal();
        },
        &deadline);
    while (timer && !done() && !deadline.passed && !isLost())
        wait();
    // The timer points at deadline on this stack, so it must not outlive the call.
    if (timer)
        api()->time_free(timer);
}

// Takes over the caller's reference to the operation. A null operation, one that could not be
// sent, and a cancelled one give false; true means the server answered, not that it agreed.
bool PulseConnection::waitFor(pa_operation* operation)
{
    if (!operation)
        return false;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        wait();
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done;
}

void PulseConnection::answered(pa_context*, int, void* connection)
{
    static_cast<PulseConnection*>(connection)->signal();
}

QString PulseConnection::error() const
{
    return QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
}

// A connection still being set up counts as good, and so does having no context yet.
bool PulseConnection::isLost() const
{
    return m_context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context));
}

// The callbacks go first, so that disconnecting calls nothing back in the stream's owner. The
// caller's pointer becomes null, which makes a second call do nothing.
void PulseConnection::closeStream(pa_stream*& stream)
{
    if (!stream)
        return;
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
}

} // namespace pelmot::platform
