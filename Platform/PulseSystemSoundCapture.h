#pragma once

#include "Platform/PulseCaptureSession.h"

#include <expected>
#include <memory>

namespace pelmot::platform {

// Records what the default output plays, less every sound of this program: each stream of the
// other programs is recorded by itself and mixed, so no sound of ours is ever in what comes out,
// not even one that starts while the recording runs. Works with any server of the PulseAudio
// protocol (PipeWire's too), on the client library's loop thread.
class PulseSystemSoundCapture final : public PulseCaptureSession {
public:
    // A running capture, or why the server gave none. A server that is not there is started for
    // it only when `mayStartServer`.
    static std::expected<std::unique_ptr<PulseSystemSoundCapture>, QString>
    start(const AudioCaptureSettings& settings, Callbacks callbacks, bool mayStartServer);
    ~PulseSystemSoundCapture() override;

    void finish() override;

private:
    class Session;
    explicit PulseSystemSoundCapture(std::unique_ptr<Session> session);
    std::unique_ptr<Session> m_session;
};

} // namespace pelmot::platform
