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
    void endMicrophone();

    PulseSystemSoundCapture m_systemSound;
    std::thread m_thread;
    // The time on `hostClockNow()`'s clock up to which the microphone is read; set by `stop`.
    std::atomic<std::chrono::nanoseconds::rep> m_end{std::chrono::nanoseconds::max().count()};
};

} // namespace pelmot::platform
