#pragma once

#include "Platform/AudioCapture.h"
#include "Platform/PulseSystemSoundCapture.h"

#include <atomic>
#include <thread>

namespace pelmot::platform {

// Records through the PulseAudio client library (PipeWire serves it too): a microphone with one
// blocking connection read on its own thread; the computer's sound without ours, as
// PulseSystemSoundCapture records it.
class PulseAudioCapture final : public AudioCapture {
public:
    PulseAudioCapture() = default;
    ~PulseAudioCapture() override;

    std::expected<void, QString> start(const AudioCaptureSettings& settings,
                                       std::function<void(const AudioChunk&)> onChunk,
                                       std::function<void(const QString&)> onFailure) override;
    void stop() override;

private:
    PulseSystemSoundCapture m_systemSound;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
};

} // namespace pelmot::platform
