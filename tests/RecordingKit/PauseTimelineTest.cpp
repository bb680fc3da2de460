// ctest-labels: unit
#include "RecordingKit/PauseTimeline.h"

#include <gtest/gtest.h>

namespace pelmot {
namespace {

using namespace std::chrono_literals;

// Drives a timeline of pauses with times in nanoseconds and checks which moments are dropped and
// how much paused time lies before a given moment. Each test builds its own timeline through pause
// and resume, then queries it. A second pause while one is open, or a resume with none open,
// changes nothing.
TEST(PauseTimelineTest, EmptyAndRepeatedCalls)
{
    PauseTimeline timeline;
    EXPECT_FALSE(timeline.isDropped(5s));
    EXPECT_EQ(timeline.pausedDuration(5s), 0s);

    timeline.resume(3s);
    EXPECT_TRUE(timeline.pauses.empty());
    timeline.pause(10s);
    timeline.pause(11s);
    ASSERT_EQ(timeline.pauses.size(), 1u);
    EXPECT_EQ(timeline.pauses[0].start, 10s);
    EXPECT_TRUE(timeline.isPaused());
    EXPECT_TRUE(timeline.isDropped(100s));
    EXPECT_EQ(timeline.pausedDuration(14s), 4s);
    timeline.resume(12s);
    timeline.resume(13s);
    EXPECT_EQ(timeline.pauses[0].end, 12s);
    EXPECT_FALSE(timeline.isPaused());
}

TEST(PauseTimelineTest, DropsInsideAndSumsBefore)
{
    PauseTimeline timeline;
    timeline.pause(10s);
    timeline.resume(12s);
    timeline.pause(20s);
    timeline.resume(21s);

    EXPECT_TRUE(timeline.isDropped(10s));
    EXPECT_TRUE(timeline.isDropped(11999ms));
    EXPECT_FALSE(timeline.isDropped(12s));
    EXPECT_FALSE(timeline.isDropped(9999ms));

    // Closed pauses count in full and a running one up to t: at 20.5 s that is 2 s from the first
    // plus 0.5 s of the second.
    const std::pair<std::chrono::nanoseconds, std::chrono::nanoseconds> durations[] = {
        {5s, 0s}, {11s, 1s}, {15s, 2s}, {20500ms, 2500ms}, {30s, 3s}};
    for (const auto& [t, paused] : durations)
        EXPECT_EQ(timeline.pausedDuration(t), paused) << t.count();
}

TEST(PauseTimelineTest, ResumeBeforeThePauseLeavesAnEmptyPause)
{
    PauseTimeline timeline;
    timeline.pause(10s);
    // The end is held at the start, 10 s, so the pause never gets a negative length.
    timeline.resume(8s);
    EXPECT_EQ(timeline.pauses[0].end, 10s);
    EXPECT_FALSE(timeline.isDropped(10s));
    EXPECT_EQ(timeline.pausedDuration(30s), 0s);
}

} // namespace
} // namespace pelmot
