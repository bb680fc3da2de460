#pragma once

// Internal to RecordingKit.

#include "RecordingKit/PauseTimeline.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct SwrContext;

namespace pelmot {

// Lays one captured sound stream on the recording's time line, in samples.
//
// The stream is continuous, so each block follows the one before by its own sample count. Its
// time stamp is read off the host clock when it arrives and wanders by milliseconds: laid at
// their stamps, blocks would leave a hole wherever one comes late and lose sound wherever one
// comes early. The stamps only steer. Once the sound has drifted from their average by more than
// anyone notices against the pictures, it is stretched or squeezed by a tenth of a percent, which
// no one hears either, until it is back. Even sound lost at the source is caught up with that way,
// never with a hole.
class SoundPlacement {
public:
    SoundPlacement(int sampleRate, int channels);
    ~SoundPlacement();
    SoundPlacement(const SoundPlacement&) = delete;
    SoundPlacement& operator=(const SoundPlacement&) = delete;

    struct Placed {
        // Samples from the start of the recording to the first one here.
        int64_t position = 0;
        // Interleaved.
        std::vector<float> samples;
    };

    // A block of `frames` interleaved samples whose first one was heard at `stamp` on the
    // recording's time line.
    Placed place(const float* samples, int frames, HostTime stamp);

    int sampleRate() const { return m_rate; }
    int channels() const { return m_channels; }

private:
    struct StretcherDeleter {
        void operator()(SwrContext* stretcher) const;
    };
    using Stretcher = std::unique_ptr<SwrContext, StretcherDeleter>;
    static Stretcher makeStretcher(int rate, int channels);
    // Starts, renews or ends a stretch by how late the stamps put the sound.
    void steer(int frames);

    int m_rate;
    int m_channels;
    Stretcher m_stretcher;
    // Where the next sample to come out of the stretcher goes.
    std::optional<int64_t> m_next;
    // How much later than where they are laid the stamps put the blocks, on average, in samples.
    double m_late = 0;
    // The stretch under way: +1 stretches, -1 squeezes, 0 none.
    int m_stretching = 0;
};

} // namespace pelmot
