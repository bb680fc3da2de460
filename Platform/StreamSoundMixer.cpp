/*
 * Keeps one time line, counted in frames of the output, and lays each stream's queued samples on
 * it. outputAdvanced lengthens the line and queues a block; streamPlayed appends to a stream's
 * queue. Once a block is old enough, or on flush, handOn sums the included streams over it and
 * passes the result to the callback. The state has no lock, so calls must not overlap.
 */
#include "Platform/StreamSoundMixer.h"

#include <algorithm>

namespace pelmot::platform {

namespace {
// Further off than any delay in delivery: a stream whose sound arrives this much later than its
// sample count says paused meanwhile (a server may stop rendering a paused stream), and its sound
// goes on where it is heard again.
constexpr std::chrono::milliseconds pauseOfAStream{250};
} // namespace

StreamSoundMixer::StreamSoundMixer(Format format, std::chrono::nanoseconds holdBack,
                                   std::function<void(const AudioChunk&)> onChunk)
    : m_format(format)
    , m_holdBackFrames(0)
    , m_onChunk(std::move(onChunk))
    , m_clock(format.sampleRate)
{
    m_holdBackFrames = framesIn(holdBack);
}

std::int64_t StreamSoundMixer::framesIn(std::chrono::nanoseconds duration) const
{
    // Multiplying first keeps the precision: 250 ms at 48000 Hz gives 12000 frames. Parts of a
    // frame are cut off.
    return duration.count() * m_format.sampleRate / 1'000'000'000;
}

void StreamSoundMixer::outputAdvanced(int frames, std::chrono::nanoseconds now)
{
    if (frames <= 0)
        return;
    // The block starts at the old end, so it is queued before m_outputEnd grows.
    m_blocks.push_back(Block{m_outputEnd, frames, m_clock.heard(frames, now)});
    m_outputEnd += frames;
    m_outputEndTime = now;
    // A block leaves once its last frame lies the hold-back behind the end: with 4800 frames held
    // back and blocks of 1024, the first goes when the sixth arrives (6144 - 4800 = 1344).
    while (!m_blocks.empty() && m_blocks.front().position + m_blocks.front().frames <= m_outputEnd - m_holdBackFrames) {
        handOn(m_blocks.front());
        m_blocks.pop_front();
    }
}

void StreamSoundMixer::streamPlayed(StreamId id, const float* samples, int frames, std::chrono::nanoseconds now)
{
    Stream& stream = m_streams[id];
    if (stream.standing == Standing::excluded || frames <= 0)
        return;
    // Before the output's first sound, the time line has no clock yet: the stream ends at its start.
    const std::int64_t heardAt =
        (m_outputEnd > 0 ? m_outputEnd + framesIn(now - m_outputEndTime) : 0) - frames;
    if (!stream.placed) {
        stream.position = heardAt;
        stream.placed = true;
    } else if (const std::int64_t gap = heardAt - stream.end(m_format.channels); gap > framesIn(pauseOfAStream)) {
        // Silence fills the gap, because a queue has only one position and its samples must stay
        // contiguous. Smaller gaps and overlaps count as jitter and change nothing.
        stream.samples.insert(stream.samples.end(), std::size_t(gap) * std::size_t(m_format.channels), 0.0f);
    }
    stream.samples.insert(stream.samples.end(), samples, samples + std::size_t(frames) * std::size_t(m_format.channels));
}

void StreamSoundMixer::includeStream(StreamId id)
{
    Stream& stream = m_streams[id];
    // Exclusion is final: including an excluded stream later has no effect.
    if (stream.standing == Standing::undecided)
        stream.standing = Standing::included;
}

void StreamSoundMixer::excludeStream(StreamId id)
{
    Stream& stream = m_streams[id];
    stream.standing = Standing::excluded;
    stream.samples.clear();
}

void StreamSoundMixer::streamEnded(StreamId id)
{
    // An unknown id must not create a record here. A known one stays until handOn has drained its
    // queue.
    if (const auto it = m_streams.find(id); it != m_streams.end())
        it->second.ended = true;
}

void StreamSoundMixer::flush()
{
    for (const Block& block : m_blocks)
        handOn(block);
    m_blocks.clear();
}

void StreamSoundMixer::handOn(const Block& block)
{
    // Starting from zeros, a block without any stream still goes out, as silence, and the time
    // line has no holes.
    m_mix.assign(std::size_t(block.frames) * std::size_t(m_format.channels), 0.0f);
    for (auto it = m_streams.begin(); it != m_streams.end();) {
        mixInto(it->second, block);
        if (it->second.ended && it->second.samples.empty())
            it = m_streams.erase(it);
        else
            ++it;
    }
    m_onChunk(AudioChunk{m_mix.data(), block.frames, m_format.channels, m_format.sampleRate, block.hostTime});
}

void StreamSoundMixer::mixInto(Stream& stream, const Block& block)
{
    if (!stream.placed)
        return;
    const std::size_t channels = std::size_t(m_format.channels);
    // Sound that came too late for its block is lost, not shifted: what follows keeps its place.
    if (stream.position < block.position) {
        // With the block at 1000 and the stream at 700, 500 queued frames lose 300 and mixing
        // starts at 1000; 200 queued frames are all dropped.
        const std::int64_t late = std::min<std::int64_t>(block.position - stream.position,
                                                         std::int64_t(stream.samples.size() / channels));
        stream.samples.erase(stream.samples.begin(), stream.samples.begin() + std::ptrdiff_t(std::size_t(late) * channels));
        stream.position += late;
        if (stream.position < block.position)
            return;
    }
    const std::int64_t blockEnd = block.position + block.frames;
    const std::int64_t end = std::min(stream.end(m_format.channels), blockEnd);
    // Nothing is queued, or the stream starts after this block and waits for a later one.
    if (end <= stream.position)
        return;
    const std::size_t count = std::size_t(end - stream.position) * channels;
    if (stream.standing == Standing::included) {
        float* target = m_mix.data() + std::size_t(stream.position - block.position) * channels;
        std::transform(stream.samples.begin(), stream.samples.begin() + std::ptrdiff_t(count), target, target,
                       std::plus<>());
    }
    // Samples are used up whatever the standing, and position moves along with them, so it still
    // names the first queued frame.
    stream.samples.erase(stream.samples.begin(), stream.samples.begin() + std::ptrdiff_t(count));
    stream.position = end;
}

} // namespace pelmot::platform
