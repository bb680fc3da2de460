#include "Platform/PulseAudioCapture.h"

#include "Platform/FrameSource.h"
#include "Platform/SampleClock.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace pelmot::platform {

namespace {
// Short blocks keep the stop prompt and the time stamps close to the sound.
constexpr int blockMilliseconds = 10;
// Blocks in a row that had to be waited for: the input delivers as it hears.
constexpr int blocksInTime = 5;

struct SimpleDeleter {
    void operator()(pa_simple* connection) const { pa_simple_free(connection); }
};
} // namespace

PulseAudioCapture::~PulseAudioCapture()
{
    endMicrophone();
}

std::expected<void, QString> PulseAudioCapture::start(const AudioCaptureSettings& settings,
                                                      std::function<void(const AudioChunk&)> onChunk,
                                                      std::function<void(const QString&)> onFailure)
{
    if (settings.source == AudioSource::systemOutput)
        return m_systemSound.start(settings, std::move(onChunk), std::move(onFailure));
    if (m_thread.joinable())
        return std::unexpected(QStringLiteral("the capture is already running"));
    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, uint32_t(settings.sampleRate), uint8_t(settings.channels)};
    const int blockFrames = settings.sampleRate * blockMilliseconds / 1000;
    const uint32_t blockBytes = uint32_t(blockFrames * settings.channels * sizeof(float));
    const pa_buffer_attr buffering{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1), blockBytes};

    const QByteArray device = settings.device ? settings.device->toUtf8() : QByteArray();
    int error = 0;
    // A unique owner frees only a connection that opened: the library aborts on freeing none.
    std::unique_ptr<pa_simple, SimpleDeleter> connection(
        pa_simple_new(nullptr, "Pelmot", PA_STREAM_RECORD, device.isEmpty() ? nullptr : device.constData(),
                      "Microphone", &sampleFormat, nullptr, &buffering, &error));
    if (!connection)
        return std::unexpected(QString::fromUtf8(pa_strerror(error)));

    m_end = std::chrono::nanoseconds::max().count();
    m_thread = std::thread([this, connection = std::move(connection), settings, blockFrames,
                            onChunk = std::move(onChunk), onFailure = std::move(onFailure)] {
        std::vector<float> block(std::size_t(blockFrames) * std::size_t(settings.channels));
        const auto blockDuration = std::chrono::nanoseconds(int64_t(blockFrames) * 1'000'000'000 / settings.sampleRate);
        SampleClock clock(settings.sampleRate);
        // Some inputs hand a new connection what they held before it, in quick bursts that no
        // arrival times can place; it is older than the capture, and let go until the blocks come
        // as they are heard.
        int waitedFor = 0;
        for (;;) {
            int readError = 0;
            const auto asked = hostClockNow();
            if (pa_simple_read(connection.get(), block.data(), block.size() * sizeof(float), &readError) < 0) {
                onFailure(QString::fromUtf8(pa_strerror(readError)));
                return;
            }
            const auto arrived = hostClockNow();
            if (waitedFor < blocksInTime) {
                waitedFor = arrived - asked < blockDuration / 2 ? 0 : waitedFor + 1;
                if (arrived >= std::chrono::nanoseconds(m_end.load()))
                    return;
                continue;
            }
            const auto heard = clock.heard(blockFrames, arrived);
            onChunk(AudioChunk{block.data(), blockFrames, settings.channels, settings.sampleRate, heard});
            // A reader that fell behind on a busy machine still hands on what the server holds of
            // the time before the end: the last words before Stop.
            if (heard + blockDuration >= std::chrono::nanoseconds(m_end.load()))
                return;
        }
    });
    return {};
}

void PulseAudioCapture::stop()
{
    m_systemSound.stop();
    endMicrophone();
}

void PulseAudioCapture::endMicrophone()
{
    m_end = std::min(m_end.load(), hostClockNow().count());
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace pelmot::platform
