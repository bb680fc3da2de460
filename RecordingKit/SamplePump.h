#pragma once

#include "RecordingKit/SerialExecutor.h"

#include <QFuture>
#include <QPromise>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pelmot {

// One media sample on its way from a reader to a writer; the pump passes it by reference and
// reads nothing but its time.
struct MediaSample {
    std::chrono::nanoseconds presentationTime{};
    std::shared_ptr<const void> payload;
};

// Where a pump reads: one track of a file being read.
class SampleOutput {
public:
    virtual ~SampleOutput() = default;
    // The next sample; none at the end of the track or when reading failed.
    virtual std::optional<MediaSample> copyNextSample() = 0;
};

// Where a pump writes: one track of a file being written.
class SampleInput {
public:
    virtual ~SampleInput() = default;
    virtual bool isReadyForMoreMediaData() const = 0;
    // False when the writer refuses the sample.
    virtual bool append(const MediaSample& sample) = 0;
    virtual void markAsFinished() = 0;
    // True once the file's writer has failed, through this input or another.
    virtual bool writerFailed() const = 0;
    // Has `block` run on `executor` whenever the input can take more, and once more when the
    // writer fails, so that nobody waits for readiness that will never come.
    virtual void requestMediaDataWhenReady(SerialExecutor& executor, std::function<void()> block) = 0;
};

// Moves the samples of one track from a reader to a writer at the pace the writer asks for them.
// Keep the pump alive until the future of `run` has finished.
class SamplePump {
public:
    SamplePump(std::shared_ptr<SampleOutput> output, std::shared_ptr<SampleInput> input,
               std::function<void(std::chrono::nanoseconds)> onSample = {});

    // Finishes when the track is exhausted (the input is then marked finished), an append is
    // refused or the writer failed (the input is then left as it is). Call once.
    QFuture<void> run();

private:
    void pull();

    std::shared_ptr<SampleOutput> m_output;
    std::shared_ptr<SampleInput> m_input;
    std::function<void(std::chrono::nanoseconds)> m_onSample;
    QPromise<void> m_finished;
    bool m_done = false;
    // Last, so that a pull still queued finds every other field alive.
    SerialExecutor m_queue;
};

} // namespace pelmot
