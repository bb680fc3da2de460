#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

namespace pelmot::platform {

// When the blocks of a steady sound stream were heard, read off the times they arrived. A block
// never arrives before its sound was heard, but often well after, by however long the sound server
// held it or a busy machine kept its reader waiting, and the latency a server reports for a virtual
// device is no measure of either. So the block that arrived soonest after its sound among the
// recent ones fixes the time line, and the sample count carries it to every other block. Recent
// ones only: the device's clock and ours drift apart.
class SampleClock {
public:
    explicit SampleClock(int sampleRate, std::chrono::nanoseconds memory = std::chrono::seconds(2));

    // A block of `frames` that followed the ones before without a gap and whose last sample
    // arrived at `arrival`; when its first sample was heard.
    std::chrono::nanoseconds heard(int frames, std::chrono::nanoseconds arrival);

private:
    struct Reading {
        std::chrono::nanoseconds arrival;
        // When the stream's first sample was heard, by this block.
        std::chrono::nanoseconds start;
    };

    std::chrono::nanoseconds framesTime(std::int64_t frames) const;

    int m_rate;
    std::chrono::nanoseconds m_memory;
    std::int64_t m_frames = 0;
    // The readings still remembered that no later one undercuts, earliest start first.
    std::deque<Reading> m_readings;
};

} // namespace pelmot::platform
