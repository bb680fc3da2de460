#include "Platform/AudioCapture.h"

#include "Platform/PulseAudioCapture.h"

#include <QGuiApplication>

namespace pelmot::platform {

namespace {
class NoAudioCapture final : public AudioCapture {
public:
    std::expected<void, QString> start(const AudioCaptureSettings&, std::function<void(const AudioChunk&)>) override
    {
        return std::unexpected(QStringLiteral("this session has no sound server"));
    }
    void stop() override {}
};
} // namespace

std::unique_ptr<AudioCapture> AudioCapture::create()
{
    // Offscreen runs (tests, tools) have no user session to listen to.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return std::make_unique<PulseAudioCapture>();
    return std::make_unique<NoAudioCapture>();
}

} // namespace pelmot::platform
