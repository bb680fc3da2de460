// ctest-labels: unit
#include "RecordingKit/SoundPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>

namespace pelmot {
namespace {

using namespace std::chrono_literals;

constexpr int rate = 48000;
// 10 ms, as the sound server hands sound over.
constexpr int blockFrames = 480;

struct Laid {
    // Places where a block does not begin where the one before ended.
    int jumps = 0;
    // How far the stamps put the blocks later than where they were laid, in seconds: the largest
    // either way, and at the last block.
    double latest = 0;
    double earliest = 0;
    double lastLate = 0;
    int64_t samples = 0;
};

// Lays `blocks` blocks of a tone in two channels, block k stamped at `stamp(k)`.
Laid lay(int blocks, const std::function<HostTime(int)>& stamp)
{
    SoundPlacement placement(rate, 2);
    Laid laid;
    std::vector<float> block(blockFrames * 2);
    std::optional<int64_t> end;
    for (int k = 0; k < blocks; ++k) {
        for (int i = 0; i < blockFrames; ++i)
            block[std::size_t(2 * i)] = block[std::size_t(2 * i + 1)] =
                0.5f * float(std::sin(2 * std::numbers::pi * 440 * (k * blockFrames + i) / rate));
        const SoundPlacement::Placed placed = placement.place(block.data(), blockFrames, stamp(k));
        laid.jumps += end && placed.position != *end;
        end = placed.position + int64_t(placed.samples.size() / 2);
        laid.samples += int64_t(placed.samples.size() / 2);
        const double late = std::chrono::duration<double>(stamp(k)).count() - double(placed.position) / rate;
        laid.latest = std::max(laid.latest, late);
        laid.earliest = std::min(laid.earliest, late);
        laid.lastLate = late;
    }
    return laid;
}

HostTime seconds(double value)
{
    return HostTime(std::llround(value * 1e9));
}

TEST(SoundPlacementTest, StampsThatWanderLeaveTheSoundWhereItsOwnLengthPutsIt)
{
    std::minstd_rand random(3);
    std::uniform_int_distribution misread(-8000, 8000);
    const Laid laid = lay(500, [&](int k) { return 1s + k * 10ms + std::chrono::microseconds(misread(random)); });
    EXPECT_EQ(laid.jumps, 0);
    // Nothing was stretched: all but what the filter still holds came out.
    EXPECT_NEAR(double(laid.samples), 500.0 * blockFrames, 20);
    EXPECT_LT(std::max(laid.latest, -laid.earliest), 0.017);
}

TEST(SoundPlacementTest, ASourceClockThatDriftsIsFollowedSmoothly)
{
    // A minute of sound whose clock runs half a thousandth slow or fast against the pictures':
    // 30 ms apart by its end if nothing followed it.
    for (const double drift : {0.0005, -0.0005}) {
        const Laid laid = lay(6000, [drift](int k) { return seconds(1 + k * 0.01 * (1 + drift)); });
        EXPECT_EQ(laid.jumps, 0) << drift;
        EXPECT_LT(std::abs(laid.lastLate), 0.02) << drift;
        EXPECT_LT(std::max(laid.latest, -laid.earliest), 0.022) << drift;
    }
}

TEST(SoundPlacementTest, SoundHeldUpByABusyMachineMovesNothing)
{
    // The capture was held up for 150 ms; the blocks buffered meanwhile come in a burst.
    const Laid laid = lay(300, [](int k) { return 1s + k * 10ms + (k >= 100 && k < 115 ? (115 - k) * 10ms : 0ms); });
    EXPECT_EQ(laid.jumps, 0);
    EXPECT_NEAR(laid.lastLate, 0, 0.001);
}

} // namespace
} // namespace pelmot
