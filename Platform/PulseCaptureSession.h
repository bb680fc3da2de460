#pragma once

#include "Platform/AudioCapture.h"

#include <chrono>
#include <functional>

namespace pelmot::platform {

// One connection's capture of one source of the sound server, from its start until it ends.
// PulseAudioCapture keeps a capture going from one such session to the next.
class PulseCaptureSession {
public:
    // Why a session ended by itself.
    enum class End { sourceGone, serverGone };

    struct Callbacks {
        // On the session's loop thread; the samples are valid only during the call.
        std::function<void(const AudioChunk&)> onChunk;
        // Once, on the session's loop thread, for a session that had started.
        std::function<void(End, const QString& reason)> onEnd;
    };

    virtual ~PulseCaptureSession() = default;

    // Hands on the sound heard up to now, also what is still on its way from the server, and
    // returns once no further chunk will come. Dropped without it, a session hands on at most what
    // it holds already.
    virtual void finish() = 0;
    // How long `finish` waits for the sound heard before it, from a server that has stopped
    // delivering.
    static constexpr std::chrono::milliseconds longestFinish{1000};
};

} // namespace pelmot::platform
