#include "RecordingKit/SoundPlacement.h"

#include "RecordingKit/FFmpegPointers.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cmath>

namespace pelmot {

namespace {

using namespace std::chrono_literals;

// Lips are seen to lead the voice only from about 45 ms on; sound this near the pictures is
// left where it is.
constexpr auto unnoticedDrift = 20ms;
// A stretch, once begun, goes on until the sound is this near again, so that it does not begin
// anew at once.
constexpr auto caughtUp = 2ms;
// Stretched by a tenth of a percent: two cents of pitch, which no one hears, and still ten
// times the drift between two sound cards' clocks.
constexpr int stretchPerThousand = 1;
// Long enough for the stamps' wandering to cancel out, short enough to follow a drifting clock.
constexpr auto averaging = 1s;

double samplesIn(HostTime time, int rate)
{
    return std::chrono::duration<double>(time).count() * rate;
}

} // namespace

void SoundPlacement::StretcherDeleter::operator()(SwrContext* stretcher) const
{
    swr_free(&stretcher);
}

SoundPlacement::Stretcher SoundPlacement::makeStretcher(int rate, int channels)
{
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    SwrContext* raw = nullptr;
    const int made =
        swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_FLT, rate, &layout, AV_SAMPLE_FMT_FLT, rate, 0, nullptr);
    Stretcher stretcher(raw);
    // Through the resampler from the first sample on: one switched on only when a stretch begins
    // would start afresh in the middle of the sound.
    if (made < 0 || av_opt_set_int(raw, "flags", SWR_FLAG_RESAMPLE, 0) < 0 || swr_init(raw) < 0)
        return nullptr;
    return stretcher;
}

SoundPlacement::SoundPlacement(int sampleRate, int channels)
    : m_rate(sampleRate), m_channels(channels), m_stretcher(makeStretcher(sampleRate, channels))
{
}

SoundPlacement::~SoundPlacement() = default;

SoundPlacement::Placed SoundPlacement::place(const float* samples, int frames, HostTime stamp)
{
    const double stamped = samplesIn(stamp, m_rate);
    // This block's first sample comes out after what the stretcher still holds.
    const int64_t held = m_stretcher ? swr_get_delay(m_stretcher.get(), m_rate) : 0;
    if (!m_next)
        m_next = std::llround(stamped);
    const double late = stamped - double(*m_next + held);
    const double weight = std::min(1.0, frames / samplesIn(averaging, m_rate));
    m_late += (late - m_late) * weight;
    steer(frames);

    Placed placed;
    placed.position = *m_next;
    if (m_stretcher) {
        const auto* input = reinterpret_cast<const uint8_t*>(samples);
        placed.samples = media::resample(m_stretcher.get(), &input, frames, m_channels);
    } else {
        placed.samples.assign(samples, samples + std::ptrdiff_t(frames) * m_channels);
    }
    *m_next += int64_t(placed.samples.size()) / m_channels;
    return placed;
}

void SoundPlacement::steer(int frames)
{
    int wanted = m_stretching;
    if (std::abs(m_late) > samplesIn(unnoticedDrift, m_rate))
        wanted = m_late > 0 ? 1 : -1;
    else if (m_stretching * m_late < samplesIn(caughtUp, m_rate))
        wanted = 0;
    if (!m_stretcher || (wanted == 0 && m_stretching == 0))
        return;
    m_stretching = wanted;
    // Renewed with every block while it lasts, over a second's samples.
    const int distance = std::max(m_rate, frames);
    swr_set_compensation(m_stretcher.get(), wanted * distance * stretchPerThousand / 1000, wanted ? distance : 0);
}

} // namespace pelmot
