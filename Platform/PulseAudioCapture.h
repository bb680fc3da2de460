#pragma once

#include "Platform/AudioCapture.h"
#include "Platform/PulseCaptureSession.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace pelmot::platform {

// Records through the PulseAudio client library (PipeWire serves it too): a microphone as
// PulseMicrophoneCapture records it, the computer's sound without ours as PulseSystemSoundCapture
// does. A server that goes away, as one does when it is restarted, does not end the capture: it
// connects again as soon as the server is back, and hands on silence for the time between.
class PulseAudioCapture final : public AudioCapture {
public:
    PulseAudioCapture() = default;
    ~PulseAudioCapture() override;

    std::expected<void, QString> start(const AudioCaptureSettings& settings,
                                       std::function<void(const AudioChunk&)> onChunk,
                                       std::function<void(const QString&)> onFailure) override;
    void stop() override;

private:
    std::expected<std::unique_ptr<PulseCaptureSession>, QString> open(bool mayStartServer);
    void handOn(const AudioChunk& chunk);
    void ended(PulseCaptureSession::End end, const QString& reason);
    // Runs on its own thread while the capture runs: whenever the server goes away, closes what was
    // connected to it and connects again until the server is back or the capture stops.
    void reconnect();
    void end();

    AudioCaptureSettings m_settings;
    std::function<void(const AudioChunk&)> m_onChunk;
    std::function<void(const QString&)> m_onFailure;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unique_ptr<PulseCaptureSession> m_session;
    bool m_serverGone = false;
    bool m_stopping = false;
    std::thread m_reconnecting;

    // Used by one session at a time, the running one: where the sound handed on so far ends, and
    // whether the time from there to the next block is a gap left by the server.
    std::optional<std::chrono::nanoseconds> m_handedOnUntil;
    bool m_afterGap = false;
};

} // namespace pelmot::platform
