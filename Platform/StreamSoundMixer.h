#pragma once

#include "Platform/AudioCapture.h"
#include "Platform/SampleClock.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace pelmot::platform {

// Lays the sound of single playing streams, each recorded by itself, onto the time line of the
// output they play into, and hands the sum on in blocks.
//
// The recording of the whole output only keeps time: it arrives without a break for as long as
// the output runs, so its sample count is the time line, and its arrival times stamp the blocks
// (SampleClock).
// A stream's sound is rendered in the same cycles as the output's, so once placed it keeps its
// place by counting samples; only its first block (and one after a pause of its own) is placed by
// the time it arrived. Blocks are handed on a little after the output's sound, so that the
// streams' sound of the same cycles has come in and their owners are known by then.
class StreamSoundMixer {
public:
    using StreamId = std::uint32_t;

    struct Format {
        int sampleRate = 48000;
        int channels = 2;
    };

    StreamSoundMixer(Format format, std::chrono::nanoseconds holdBack, std::function<void(const AudioChunk&)> onChunk);

    // The output rendered `frames` more, the last of them arriving at `now`.
    void outputAdvanced(int frames, std::chrono::nanoseconds now);
    // `stream` played `frames` interleaved frames, the last of them arriving at `now`. Until the
    // stream is included, its sound waits; what is still undecided when its turn comes is left out.
    void streamPlayed(StreamId stream, const float* samples, int frames, std::chrono::nanoseconds now);
    void includeStream(StreamId stream);
    // Its sound, what has come and what comes later, is left out.
    void excludeStream(StreamId stream);
    // No more sound comes from it; what came is still mixed.
    void streamEnded(StreamId stream);
    // Hands on every block the output rendered so far.
    void flush();

private:
    enum class Standing { undecided, included, excluded };

    struct Stream {
        Standing standing = Standing::undecided;
        bool ended = false;
        bool placed = false;
        // Output position of the first frame in `samples`.
        std::int64_t position = 0;
        std::deque<float> samples;

        std::int64_t end(int channels) const { return position + std::int64_t(samples.size()) / channels; }
    };

    struct Block {
        std::int64_t position = 0;
        int frames = 0;
        std::chrono::nanoseconds hostTime{};
    };

    void handOn(const Block& block);
    void mixInto(Stream& stream, const Block& block);
    std::int64_t framesIn(std::chrono::nanoseconds duration) const;

    Format m_format;
    std::int64_t m_holdBackFrames;
    std::function<void(const AudioChunk&)> m_onChunk;
    // When the output's blocks were heard.
    SampleClock m_clock;
    // Frames the output rendered, and when the last of them arrived.
    std::int64_t m_outputEnd = 0;
    std::chrono::nanoseconds m_outputEndTime{};
    std::deque<Block> m_blocks;
    std::map<StreamId, Stream> m_streams;
    std::vector<float> m_mix;
};

} // namespace pelmot::platform
