#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

namespace pelmot {

// One thread that runs submitted work in submission order, so the state it owns needs no lock.
// The work left queued when it is destroyed still runs first.
class SerialExecutor {
public:
    SerialExecutor();
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    void async(std::function<void()> work);

    // Runs `work` on the executor and waits for its result. Never call it from the executor's own
    // thread: it would wait for itself.
    template <typename Work>
    auto sync(Work&& work) -> std::invoke_result_t<Work&>
    {
        using Result = std::invoke_result_t<Work&>;
        std::packaged_task<Result()> task(std::forward<Work>(work));
        auto result = task.get_future();
        async([&task] { task(); });
        return result.get();
    }

    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_work;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace pelmot
