// ctest-labels: unit
#include "Platform/SampleClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace pelmot::platform;
using namespace std::chrono_literals;

namespace {

constexpr int rate = 48000;
constexpr int blockFrames = 480;

} // namespace

// Blocks of 10 ms whose sound was heard at a known time arrive late by the server's and a busy
// reader's delays; each is timed by when it was heard, not by when it came.
TEST(SampleClock, TimesEachBlockByWhenItWasHeardHoweverLateItArrives)
{
    struct Case {
        const char* name;
        // The device's clock runs this much faster than ours.
        double drift;
        // The reader is held up from this block for `heldUpFor`, then reads what piled up at once.
        int heldUpAt;
        std::chrono::milliseconds heldUpFor;
    };
    const Case cases[] = {
        {"arrivals late by up to 8 ms", 0, -1, 0ms},
        {"a reader held up for 300 ms", 0, 200, 300ms},
        {"a device clock a thousandth fast", 0.001, -1, 0ms},
    };
    for (const Case& c : cases) {
        SampleClock clock(rate);
        std::mt19937 random(3);
        std::uniform_int_distribution<int> delay(0, 8000);
        const auto start = 1000s;
        std::chrono::nanoseconds heldUntil{};
        // Once a block came at once, the time line is that block's.
        std::chrono::nanoseconds worst{};
        for (int k = 0; k < 1000; ++k) {
            const auto heard = start + std::chrono::nanoseconds(std::int64_t(std::llround(
                                           double(k) * blockFrames * 1e9 / rate / (1 + c.drift))));
            const auto end = heard + std::chrono::nanoseconds(std::int64_t(blockFrames * 1e9 / rate / (1 + c.drift)));
            if (k == c.heldUpAt)
                heldUntil = end + c.heldUpFor;
            const auto arrival = std::max(end + std::chrono::microseconds(delay(random)), heldUntil);
            const auto off = clock.heard(blockFrames, arrival) - heard;
            if (k >= 20)
                worst = std::max(worst, std::chrono::abs(off));
        }
        EXPECT_LT(worst, 3ms) << c.name;
    }
}
