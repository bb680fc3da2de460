#pragma once

#include <pulse/context.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <QString>

#include <algorithm>
#include <chrono>
#include <expected>
#include <functional>
#include <vector>

namespace pelmot::platform {

// One connection to the sound server with a loop thread of its own, on which every callback of its
// context and streams runs. Other threads touch them only while they hold the loop's lock.
class PulseConnection {
public:
    PulseConnection();
    // Stops the loop. Streams made on the connection are closed before, under the lock.
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Connects and waits until the server is ready. `onLost` runs on the loop thread, locked, once
    // the connection breaks after that. A server that is not there is never started for it unless
    // `mayStartServer`.
    std::expected<void, QString> connect(bool mayStartServer, std::function<void()> onLost);

    pa_context* context() const { return m_context; }
    pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(m_loop); }
    void lock() { pa_threaded_mainloop_lock(m_loop); }
    void unlock() { pa_threaded_mainloop_unlock(m_loop); }
    // Locked: waits for the next signal from the loop thread.
    void wait() { pa_threaded_mainloop_wait(m_loop); }
    void signal() { pa_threaded_mainloop_signal(m_loop, 0); }
    // Locked: waits until `done` holds, the connection is lost, or `longest` has passed.
    void waitUntil(const std::function<bool()>& done, std::chrono::microseconds longest);
    // Locked: waits for the operation; whether it was done. Takes the reference.
    bool waitFor(pa_operation* operation);
    // An operation's callback that only wakes the waiting thread; its data is the connection.
    static void answered(pa_context*, int, void* connection);

    // The server's reason for the last failure.
    QString error() const;
    // Whether the connection to the server broke.
    bool isLost() const;

    static void closeStream(pa_stream*& stream);

    // Hands on every block the stream has delivered; a hole in the recording is silence.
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

private:
    static void contextChanged(pa_context* context, void* self);

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_ready = false;
    std::function<void()> m_onLost;
};

} // namespace pelmot::platform
