#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace pelmot {

// Runs jobs one at a time on a thread of its own, and of those posted while one runs only the
// latest: each supersedes the one before it, as a picture of a newer view supersedes that of an
// older one. A thread of its own rather than one of the pool's, so that a job may share its work
// out to the pool and wait for it.
class LatestJob {
public:
    LatestJob();
    // Waits for the job under way; one still waiting is dropped.
    ~LatestJob();
    LatestJob(const LatestJob&) = delete;
    LatestJob& operator=(const LatestJob&) = delete;

    void post(std::function<void()> job);

private:
    void run();

    std::mutex m_lock;
    std::condition_variable m_posted;
    std::function<void()> m_waiting;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace pelmot
