// ctest-labels: unit
#include "Platform/StreamSoundMixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

using namespace pelmot::platform;
using namespace std::chrono_literals;

namespace {

// One channel at 1000 samples a second: a sample is a millisecond, and an output block of 10 ms
// is 10 samples.
constexpr int blockFrames = 10;

class Mixed {
public:
    Mixed()
        : m_mixer({1000, 1}, 100ms, [this](const AudioChunk& chunk) {
            samples.insert(samples.end(), chunk.samples, chunk.samples + chunk.frames);
            stamps.push_back(chunk.hostTime);
        })
    {
    }

    StreamSoundMixer* operator->() { return &m_mixer; }

    // The output's block that ends at `ms`.
    void outputAt(int ms) { m_mixer.outputAdvanced(blockFrames, std::chrono::milliseconds(ms)); }

    // `values` played by `stream`, arriving at `ms`.
    void streamAt(StreamSoundMixer::StreamId stream, int ms, std::vector<float> values)
    {
        m_mixer.streamPlayed(stream, values.data(), int(values.size()), std::chrono::milliseconds(ms));
    }

    std::vector<float> samples;
    std::vector<std::chrono::nanoseconds> stamps;

private:
    StreamSoundMixer m_mixer;
};

std::vector<float> counting(float from, int count)
{
    std::vector<float> values(static_cast<std::size_t>(count));
    std::iota(values.begin(), values.end(), from);
    return values;
}

} // namespace

TEST(StreamSoundMixer, LaysAStreamWhereItWasFirstHeardAndKeepsItsSamplesTogetherAfterwards)
{
    Mixed mixed;
    mixed->includeStream(1);
    // The stream's blocks come a few milliseconds early or late, as a busy loop delivers them; the
    // first one ends with the output's block that ends at 30 ms.
    const int arrivals[] = {30, 44, 47, 58, 71, 80};
    int next = 1;
    for (int ms = 10; ms <= 300; ms += 10) {
        mixed.outputAt(ms);
        for (const int arrival : arrivals)
            if (arrival >= ms && arrival < ms + 10) {
                mixed.streamAt(1, arrival, counting(float(next), blockFrames));
                next += blockFrames;
            }
    }
    EXPECT_EQ(mixed.samples.size(), 200u) << "held back by 100 ms until the flush";
    mixed->flush();

    ASSERT_EQ(mixed.samples.size(), 300u) << "the output's count, whatever the stream did";
    std::vector<float> expected(300, 0.0f);
    std::iota(expected.begin() + 20, expected.begin() + 80, 1.0f);
    EXPECT_EQ(mixed.samples, expected);
    ASSERT_EQ(mixed.stamps.size(), 30u);
    EXPECT_EQ(mixed.stamps.front(), 0ms) << "each block stamped when its first sample was heard";
    EXPECT_EQ(mixed.stamps.back(), 290ms);
}

TEST(StreamSoundMixer, MixesOnlyStreamsKnownToBeOthersBeforeTheirBlocksAreHandedOn)
{
    struct Case {
        const char* name;
        // When the stream's player becomes known, in ms (its sound arrives from 20 ms to 60 ms),
        // and whether it is someone else's.
        int decidedAt;
        bool other;
        bool mixed;
    };
    const Case cases[] = {
        {"known before its sound", 0, true, true},
        {"known while its sound waits", 100, true, true},
        {"ours, known while its sound waits", 100, false, false},
        {"ours, known before its sound", 0, false, false},
        {"known after its blocks were handed on", 250, true, false},
        {"never known", 1000, true, false},
    };
    for (const Case& c : cases) {
        Mixed mixed;
        for (int ms = 10; ms <= 300; ms += 10) {
            if (ms - 10 <= c.decidedAt && c.decidedAt < ms) {
                if (c.other)
                    mixed->includeStream(4);
                else
                    mixed->excludeStream(4);
            }
            mixed.outputAt(ms);
            if (ms >= 20 && ms <= 60)
                mixed.streamAt(4, ms, std::vector<float>(blockFrames, 0.5f));
        }
        mixed->flush();
        const float sum = std::accumulate(mixed.samples.begin(), mixed.samples.end(), 0.0f);
        EXPECT_FLOAT_EQ(sum, c.mixed ? 25.0f : 0.0f) << c.name;
    }
}

TEST(StreamSoundMixer, AddsStreamsAndMixesAnEndedOneToItsLastSample)
{
    Mixed mixed;
    mixed->includeStream(1);
    mixed->includeStream(2);
    for (int ms = 10; ms <= 200; ms += 10) {
        mixed.outputAt(ms);
        if (ms <= 50)
            mixed.streamAt(1, ms, std::vector<float>(blockFrames, 0.25f));
        if (ms >= 30 && ms <= 70)
            mixed.streamAt(2, ms, std::vector<float>(blockFrames, 0.5f));
        if (ms == 70)
            mixed->streamEnded(2);
    }
    mixed->flush();
    ASSERT_EQ(mixed.samples.size(), 200u);
    EXPECT_FLOAT_EQ(mixed.samples[5], 0.25f);
    EXPECT_FLOAT_EQ(mixed.samples[25], 0.75f) << "both";
    EXPECT_FLOAT_EQ(mixed.samples[55], 0.5f);
    EXPECT_FLOAT_EQ(mixed.samples[69], 0.5f) << "the ended stream's last sample";
    EXPECT_FLOAT_EQ(mixed.samples[70], 0.0f);
}

// A server may stop rendering a paused stream, and its sound then comes again with nothing for the
// time between; a late delivery is only late.
TEST(StreamSoundMixer, AStreamHeardAgainAfterAPauseGoesOnWhereItIsHeard)
{
    struct Case {
        const char* name;
        int resumedAt;
        int secondBlockAt;
    };
    const Case cases[] = {
        {"delivered 60 ms late", 80, 20},
        {"paused for 400 ms", 430, 420},
    };
    for (const Case& c : cases) {
        Mixed mixed;
        mixed->includeStream(3);
        for (int ms = 10; ms <= 700; ms += 10) {
            mixed.outputAt(ms);
            if (ms == 20)
                mixed.streamAt(3, ms, std::vector<float>(blockFrames, 1.0f));
            if (ms == c.resumedAt)
                mixed.streamAt(3, ms, std::vector<float>(blockFrames, 2.0f));
        }
        mixed->flush();
        const auto second = std::find(mixed.samples.begin(), mixed.samples.end(), 2.0f);
        ASSERT_NE(second, mixed.samples.end()) << c.name;
        EXPECT_EQ(second - mixed.samples.begin(), c.secondBlockAt) << c.name;
    }
}
