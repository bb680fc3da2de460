#pragma once

#include "Platform/PulseCaptureSession.h"

#include <expected>
#include <memory>

namespace pelmot::platform {

// Records a microphone: the input named in the settings, and only that one, or the server's default
// input wherever the server takes it. Its blocks are stamped as they are heard (SampleClock), on
// the client library's loop thread.
class PulseMicrophoneCapture final : public PulseCaptureSession {
public:
    // A running capture, or why the server gave none. A server that is not there is started for
    // it only when `mayStartServer`.
    static std::expected<std::unique_ptr<PulseMicrophoneCapture>, QString>
    start(const AudioCaptureSettings& settings, Callbacks callbacks, bool mayStartServer);
    ~PulseMicrophoneCapture() override;

    void finish() override;

private:
    class Session;
    explicit PulseMicrophoneCapture(std::unique_ptr<Session> session);
    std::unique_ptr<Session> m_session;
};

} // namespace pelmot::platform
