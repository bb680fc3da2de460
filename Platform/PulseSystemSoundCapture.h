#pragma once

#include "Platform/AudioCapture.h"

#include <memory>

namespace pelmot::platform {

// Records what the default output plays, less every sound of this program: each stream of the
// other programs is recorded by itself and mixed, so no sound of ours is ever in what comes out,
// not even one that starts while the recording runs. Works with any server of the PulseAudio
// protocol (PipeWire's too), on the client library's loop thread.
class PulseSystemSoundCapture final : public AudioCapture {
public:
    PulseSystemSoundCapture();
    ~PulseSystemSoundCapture() override;

    std::expected<void, QString> start(const AudioCaptureSettings& settings,
                                       std::function<void(const AudioChunk&)> onChunk,
                                       std::function<void(const QString&)> onFailure) override;
    void stop() override;

private:
    class Session;
    std::unique_ptr<Session> m_session;
};

} // namespace pelmot::platform
