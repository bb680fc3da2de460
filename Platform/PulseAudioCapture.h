#pragma once

#include "Platform/AudioCapture.h"

#include <atomic>
#include <thread>

namespace pelmot::platform {

// Records through the PulseAudio client library (PipeWire serves it too), one blocking
// connection read on its own thread.
class PulseAudioCapture final : public AudioCapture {
public:
    PulseAudioCapture() = default;
    ~PulseAudioCapture() override;

    std::expected<void, QString> start(const AudioCaptureSettings& settings,
                                       std::function<void(const AudioChunk&)> onChunk,
                                       std::function<void(const QString&)> onFailure) override;
    void stop() override;

private:
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
};

} // namespace pelmot::platform
