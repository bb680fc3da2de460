/*
 * Callers put closures into a mutex-guarded queue, and a single worker thread takes them from the
 * front and runs them one at a time.
 */
#include "RecordingKit/SerialExecutor.h"

namespace pelmot {

// The thread may enter run() at once, so it is declared after the mutex, queue and flag that run()
// uses.
SerialExecutor::SerialExecutor() : m_thread([this] { run(); }) {}

SerialExecutor::~SerialExecutor()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SerialExecutor::async(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void SerialExecutor::run()
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_work.empty(); });
            if (m_work.empty())
                return;
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        // Run with the mutex released, so that the work can itself call async.
        work();
    }
}

} // namespace pelmot
