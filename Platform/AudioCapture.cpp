#include "Platform/AudioCapture.h"

#include "Platform/PulseAudioCapture.h"
#include "Platform/X11/X11Connection.h"

namespace pelmot::platform {

namespace {
class NoAudioCapture final : public AudioCapture {
public:
    std::expected<void, QString> start(const AudioCaptureSettings&, std::function<void(const AudioChunk&)>,
                                       std::function<void(const QString&)>) override
    {
        return std::unexpected(QStringLiteral("this session has no sound server"));
    }
    // Nothing was started, so there is no chunk to wait for.
    void stop() override {}
};
} // namespace

std::unique_ptr<AudioCapture> AudioCapture::create()
{
    // Offscreen runs (tests, tools) have no user session to listen to.
    if (x11::isAvailable())
        return std::make_unique<PulseAudioCapture>();
    return std::make_unique<NoAudioCapture>();
}

} // namespace pelmot::platform
