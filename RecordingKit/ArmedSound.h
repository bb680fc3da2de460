#pragma once

#include "Platform/AudioCapture.h"
#include "RecordingKit/RecordingOptions.h"

#include <QFuture>
#include <QPromise>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace pelmot {

// The sound sources a recording asks for, as the audio captures are started with them.
struct SoundSettings {
    std::optional<platform::AudioCaptureSettings> systemAudio;
    std::optional<platform::AudioCaptureSettings> microphone;

    static SoundSettings of(const RecordingOptions& options);
    bool operator==(const SoundSettings&) const = default;
};

// A recording's sound capture, begun as soon as the recording is armed, before its recorder exists.
// A sound server that renders its output ahead, as a virtual output nobody listens to does by up to
// two seconds, catches up with a new capture only once it has played out what it rendered: until
// then the capture hears nothing, and a sound that starts meanwhile is played late. Begun early, the
// capture runs steadily by the recording's first picture. What it hears before the recorder takes
// it is let go. The captures start on a thread of their own.
class ArmedSound {
public:
    using MakeAudioCapture = std::function<std::unique_ptr<platform::AudioCapture>()>;

    ArmedSound(const SoundSettings& settings, MakeAudioCapture makeAudioCapture);
    ~ArmedSound();
    ArmedSound(const ArmedSound&) = delete;
    ArmedSound& operator=(const ArmedSound&) = delete;

    // Finishes once every capture has delivered sound, or has ended or not started, and at the
    // latest after `longestWait`.
    QFuture<void> heard() const { return m_heard; }
    static constexpr std::chrono::milliseconds longestWait{2500};

    // The sources it was armed with, whether or not each of them started.
    const SoundSettings& settings() const { return m_settings; }

    // The capture of `settings`, running, that hands its sound from now on to `onChunk` (and its
    // end to `onFailure`), as `AudioCapture::start` does; none when no such capture runs here.
    std::unique_ptr<platform::AudioCapture> take(const platform::AudioCaptureSettings& settings,
                                                 std::function<void(const platform::AudioChunk&)> onChunk,
                                                 std::function<void(const QString&)> onFailure);

private:
    // Counts the captures that have delivered nothing yet.
    struct Hearing {
        std::mutex mutex;
        std::condition_variable changed;
        int unheard = 0;
        bool leaving = false;
        void heardOne();
    };
    // Where a capture's callbacks go; the capture holds it, so it lives as long as they can run.
    struct Receiver {
        std::shared_ptr<Hearing> hearing;
        std::mutex mutex;
        std::function<void(const platform::AudioChunk&)> onChunk;
        std::function<void(const QString&)> onFailure;
        bool heard = false;
        bool failed = false;
    };
    struct Armed {
        platform::AudioCaptureSettings settings;
        std::unique_ptr<platform::AudioCapture> capture;
        std::shared_ptr<Receiver> receiver;
    };

    void arm(const platform::AudioCaptureSettings& settings, const MakeAudioCapture& makeAudioCapture);

    const SoundSettings m_settings;
    std::shared_ptr<Hearing> m_hearing = std::make_shared<Hearing>();
    std::vector<Armed> m_armed;
    std::latch m_started{1};
    QPromise<void> m_heardPromise;
    QFuture<void> m_heard;
    std::thread m_starting;
};

} // namespace pelmot
