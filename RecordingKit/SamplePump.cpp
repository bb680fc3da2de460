/*
 * Drains one track into another on the pump's own queue: run hands pull to the input as its
 * readiness block, and pull appends samples until the input is full, the track ends or writing
 * fails. An ending sets m_done and finishes the future.
 */
#include "RecordingKit/SamplePump.h"

namespace pelmot {

SamplePump::SamplePump(std::shared_ptr<SampleOutput> output, std::shared_ptr<SampleInput> input,
                       std::function<void(std::chrono::nanoseconds)> onSample)
    : m_output(std::move(output)), m_input(std::move(input)), m_onSample(std::move(onSample))
{
}

QFuture<void> SamplePump::run()
{
    QFuture<void> future = m_finished.future();
    m_finished.start();
    m_input->requestMediaDataWhenReady(m_queue, [this] { pull(); });
    return future;
}

void SamplePump::pull()
{
    // The input may still run the block after the end, and the promise must not be finished twice.
    if (m_done)
        return;
    while (!m_input->writerFailed() && m_input->isReadyForMoreMediaData()) {
        std::optional<MediaSample> sample = m_output->copyNextSample();
        if (!sample) {
            m_input->markAsFinished();
            m_done = true;
            m_finished.finish();
            return;
        }
        if (!m_input->append(*sample)) {
            m_done = true;
            m_finished.finish();
            return;
        }
        if (m_onSample)
            m_onSample(sample->presentationTime);
    }
    // A failed writer never asks again: without this the pump, and whoever waits for it, would
    // wait for ever.
    if (m_input->writerFailed()) {
        m_done = true;
        m_finished.finish();
    }
}

} // namespace pelmot
