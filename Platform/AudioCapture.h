#pragma once

#include <QString>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace pelmot::platform {

enum class AudioSource {
    // What the computer plays through the default output, less every sound of this program.
    systemOutput,
    // A microphone: the named input, or the default one.
    microphone,
};

// One block of captured sound: 32-bit float samples, channels interleaved.
struct AudioChunk {
    const float* samples = nullptr;
    int frames = 0;
    int channels = 0;
    int sampleRate = 0;
    // When the block's first sample was heard, on the clock of `hostClockNow()`.
    std::chrono::nanoseconds hostTime{};
};

struct AudioCaptureSettings {
    AudioSource source = AudioSource::systemOutput;
    // The audio server's name for the input; none is the default. Ignored for system output.
    std::optional<QString> device;
    int sampleRate = 48000;
    int channels = 2;
    bool operator==(const AudioCaptureSettings&) const = default;
};

// Sound from the audio server, read on a thread of its own.
class AudioCapture {
public:
    virtual ~AudioCapture() = default;

    // The audio server's capture; without a desktop session, one whose start always fails.
    static std::unique_ptr<AudioCapture> create();

    // `onChunk` is called on the capture thread; the samples are valid only during the call.
    // `onFailure` is called there once if the capture ends by itself, with the reason.
    virtual std::expected<void, QString> start(const AudioCaptureSettings& settings,
                                               std::function<void(const AudioChunk&)> onChunk,
                                               std::function<void(const QString&)> onFailure) = 0;
    // Delivers every block heard before now, also what is still on its way from the server, and
    // returns once no further chunk will be delivered. Safe to call more than once. A capture
    // destroyed without it ends without waiting for what is on its way.
    virtual void stop() = 0;
};

} // namespace pelmot::platform
