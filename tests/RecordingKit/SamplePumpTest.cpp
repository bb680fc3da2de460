// ctest-labels: unit
#include "RecordingKit/SamplePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>

namespace pelmot {
namespace {

using namespace std::chrono_literals;

class ListOutput final : public SampleOutput {
public:
    explicit ListOutput(int count)
    {
        for (int i = 0; i < count; ++i)
            samples.push_back(MediaSample{std::chrono::milliseconds(i * 10), nullptr});
    }
    std::optional<MediaSample> copyNextSample() override
    {
        // The pump reads on its executor while the test thread may call left(), so both take the
        // lock.
        std::lock_guard lock(mutex);
        // Counts the read that finds the list empty too, so any further call shows up.
        ++reads;
        if (samples.empty())
            return std::nullopt;
        MediaSample next = samples.front();
        samples.pop_front();
        return next;
    }
    std::size_t left()
    {
        std::lock_guard lock(mutex);
        return samples.size();
    }
    std::mutex mutex;
    std::deque<MediaSample> samples;
    std::atomic<int> reads{0};
};

// An input that takes `room` samples, then waits for the test to make room again.
class ScriptedInput final : public SampleInput {
public:
    bool isReadyForMoreMediaData() const override { return room > 0; }
    bool append(const MediaSample& sample) override
    {
        // Refuses by the number already appended: with 2, the third sample is turned away and room
        // stays as it was.
        if (refuseAt && appended.size() == *refuseAt)
            return false;
        --room;
        appended.push_back(sample.presentationTime);
        return true;
    }
    void markAsFinished() override { finished = true; }
    bool writerFailed() const override { return failed; }
    void requestMediaDataWhenReady(SerialExecutor& executor, std::function<void()> pull) override
    {
        // The queue is null until this request arrives, so signal() and settle() may be called
        // only after the pump has run.
        queue = &executor;
        block = std::move(pull);
        // The first pull is queued at once, and later ones come only from signal().
        queue->async(block);
    }
    // What the writer does when it drains, or when it fails.
    void signal() { queue->async(block); }
    // Returns once the pump has handled everything asked of it so far.
    void settle() { queue->sync([] {}); }

    std::atomic<int> room{1000};
    std::optional<std::size_t> refuseAt;
    std::atomic<bool> failed{false};
    std::atomic<bool> finished{false};
    // Not guarded by a lock, so tests read it only after the future has finished.
    std::vector<std::chrono::nanoseconds> appended;
    SerialExecutor* queue = nullptr;
    std::function<void()> block;
};

struct Pumped {
    std::shared_ptr<ListOutput> output;
    std::shared_ptr<ScriptedInput> input = std::make_shared<ScriptedInput>();
    std::vector<std::chrono::nanoseconds> reported;
    std::unique_ptr<SamplePump> pump;

    explicit Pumped(int samples) : output(std::make_shared<ListOutput>(samples))
    {
        // The callback holds this, so the object must stay where it is while the pump can still
        // report.
        pump = std::make_unique<SamplePump>(output, input, [this](std::chrono::nanoseconds t) { reported.push_back(t); });
    }
};

bool finishesSoon(QFuture<void>& future)
{
    // Waits at most about 10 s, 2000 rounds of 5 ms, so a stuck pump fails the test instead of
    // hanging it.
    for (int i = 0; i < 2000 && !future.isFinished(); ++i)
        std::this_thread::sleep_for(5ms);
    return future.isFinished();
}

TEST(SamplePumpTest, CopiesEverySampleInOrderAndMarksTheEnd)
{
    Pumped pumped(5);
    // Set before run(), as the first pull may start right away; two of the five samples go through
    // and three stay in the list.
    pumped.input->room = 2;
    QFuture<void> done = pumped.pump->run();
    pumped.input->settle();
    EXPECT_FALSE(done.isFinished()) << "a full input makes the pump wait";
    EXPECT_EQ(pumped.output->left(), 3u);
    pumped.input->room = 1000;
    pumped.input->signal();
    ASSERT_TRUE(finishesSoon(done));
    EXPECT_TRUE(pumped.input->finished);
    const std::vector<std::chrono::nanoseconds> times{0ms, 10ms, 20ms, 30ms, 40ms};
    EXPECT_EQ(pumped.input->appended, times);
    EXPECT_EQ(pumped.reported, times);

    const int reads = pumped.output->reads;
    pumped.input->signal();
    pumped.input->settle();
    EXPECT_EQ(pumped.output->reads, reads) << "a late call after the end reads nothing";
}

TEST(SamplePumpTest, AnEmptyTrackFinishesAtOnce)
{
    Pumped pumped(0);
    QFuture<void> done = pumped.pump->run();
    ASSERT_TRUE(finishesSoon(done));
    EXPECT_TRUE(pumped.input->finished);
    EXPECT_TRUE(pumped.reported.empty());
}

TEST(SamplePumpTest, ARefusedAppendEndsWithoutMarkingTheEnd)
{
    Pumped pumped(5);
    pumped.input->refuseAt = 2;
    QFuture<void> done = pumped.pump->run();
    ASSERT_TRUE(finishesSoon(done));
    EXPECT_FALSE(pumped.input->finished);
    EXPECT_EQ(pumped.reported.size(), 2u);
    // The refused third sample had already been taken from the list, so two remain of five, not
    // three.
    EXPECT_EQ(pumped.output->left(), 2u);
}

TEST(SamplePumpTest, AWriterFailureElsewhereEndsAWaitingPump)
{
    Pumped pumped(5);
    pumped.input->room = 0;
    QFuture<void> done = pumped.pump->run();
    pumped.input->settle();
    EXPECT_FALSE(done.isFinished());
    // Must be set before the signal, since the pump learns of the failure only when it is pulled
    // again.
    pumped.input->failed = true;
    pumped.input->signal();
    ASSERT_TRUE(finishesSoon(done));
    EXPECT_FALSE(pumped.input->finished);
    // With no room, nothing was read, so no sample is lost to the wait.
    EXPECT_EQ(pumped.output->left(), 5u);
}

} // namespace
} // namespace pelmot
