/*
 * Hands jobs from post() to a worker thread through one slot, m_waiting, which m_lock guards
 * together with m_stopping.
 */
#include "AnnotateEditor/LatestJob.h"

#include <utility>

namespace pelmot {

// The thread may enter run() at once, so m_thread must stay the last member declared.
LatestJob::LatestJob() : m_thread([this] { run(); }) {}

LatestJob::~LatestJob()
{
    {
        const std::lock_guard guard(m_lock);
        m_stopping = true;
        m_waiting = nullptr;
    }
    m_posted.notify_one();
    m_thread.join();
}

void LatestJob::post(std::function<void()> job)
{
    {
        const std::lock_guard guard(m_lock);
        m_waiting = std::move(job);
    }
    m_posted.notify_one();
}

void LatestJob::run()
{
    std::unique_lock guard(m_lock);
    while (true) {
        m_posted.wait(guard, [this] { return m_stopping || m_waiting; });
        if (m_stopping)
            return;
        std::function<void()> job = std::exchange(m_waiting, nullptr);
        // Unlocked, so post() can refill the slot while the job runs.
        guard.unlock();
        job();
        // Whatever the job holds goes before the lock is taken again.
        job = nullptr;
        guard.lock();
    }
}

} // namespace pelmot
