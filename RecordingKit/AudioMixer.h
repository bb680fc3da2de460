#pragma once

// Internal to RecordingKit.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace pelmot {

// The sum of every track, held until each track has passed the same point.
class AudioMixer {
public:
    explicit AudioMixer(int channels) : m_channels(channels) {}

    void add(int64_t position, const float* samples, int frames)
    {
        const int64_t from = std::max(position, m_base);
        if (from >= position + frames)
            return;
        const int64_t needed = (position + frames - m_base) * m_channels;
        if (int64_t(m_sum.size()) < needed)
            m_sum.resize(std::size_t(needed), 0.0f);
        for (int64_t i = from; i < position + frames; ++i)
            for (int c = 0; c < m_channels; ++c)
                m_sum[std::size_t((i - m_base) * m_channels + c)] += samples[(i - position) * m_channels + c];
    }

    // Hands the mix up to `until` to `hand` (position, samples, frames) and forgets it.
    template <typename Emit>
    void flush(int64_t until, Emit&& hand)
    {
        const int64_t available = int64_t(m_sum.size()) / m_channels;
        const int64_t frames = std::min(until - m_base, available);
        if (frames <= 0)
            return;
        for (auto it = m_sum.begin(); it != m_sum.begin() + frames * m_channels; ++it)
            *it = std::clamp(*it, -1.0f, 1.0f);
        hand(m_base, m_sum.data(), int(frames));
        m_sum.erase(m_sum.begin(), m_sum.begin() + frames * m_channels);
        m_base += frames;
    }

    int64_t end() const { return m_base + int64_t(m_sum.size()) / m_channels; }

private:
    int m_channels;
    int64_t m_base = 0;
    std::vector<float> m_sum;
};

} // namespace pelmot
