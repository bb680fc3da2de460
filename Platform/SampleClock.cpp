/*
 * Each block's arrival minus the time of all samples counted so far estimates when the stream
 * started; the earliest estimate within memory, plus the samples before the block, gives the
 * moment its first sample was heard.
 */
#include "Platform/SampleClock.h"

namespace pelmot::platform {

SampleClock::SampleClock(int sampleRate, std::chrono::nanoseconds memory) : m_rate(sampleRate), m_memory(memory) {}

std::chrono::nanoseconds SampleClock::framesTime(std::int64_t frames) const
{
    return std::chrono::nanoseconds(frames * 1'000'000'000 / m_rate);
}

std::chrono::nanoseconds SampleClock::heard(int frames, std::chrono::nanoseconds arrival)
{
    const std::int64_t before = m_frames;
    m_frames += frames;
    const Reading reading{arrival, arrival - framesTime(m_frames)};
    // Starts then rise from front to back, so the front is the minimum: with 5 and 9 queued, a new
    // 7 drops the 9.
    while (!m_readings.empty() && m_readings.back().start >= reading.start)
        m_readings.pop_back();
    m_readings.push_back(reading);
    // The reading just pushed carries `arrival` itself, which stops this loop before the queue
    // runs empty unless the memory is negative.
    while (m_readings.front().arrival < arrival - m_memory)
        m_readings.pop_front();
    return m_readings.front().start + framesTime(before);
}

} // namespace pelmot::platform
