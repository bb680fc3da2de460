#include "CaptureKit/SharedWork.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace pelmot {

struct SharedWork::State {
    std::function<void(int)> item;
    int count = 0;
    std::mutex lock;
    std::condition_variable settled;
    int next = 0;
    int underWay = 0;

    // Runs items until none is left to begin.
    void takeItems()
    {
        std::unique_lock guard(lock);
        while (next < count) {
            const int index = next++;
            ++underWay;
            guard.unlock();
            item(index);
            guard.lock();
            --underWay;
        }
        if (underWay == 0)
            settled.notify_all();
    }

    void waitUntilSettled()
    {
        std::unique_lock guard(lock);
        settled.wait(guard, [this] { return next >= count && underWay == 0; });
    }
};

SharedWork::SharedWork(int count, std::function<void(int)> item) : m_state(std::make_shared<State>())
{
    m_state->item = std::move(item);
    m_state->count = std::max(count, 0);
    QThreadPool* pool = QThreadPool::globalInstance();
    if (m_state->count < 2 || pool->contains(QThread::currentThread()))
        return;
    // A helper queued behind other tasks and begun after the work is done finds nothing left and
    // returns at once; it holds the state, not this object.
    const int helpers = std::min(m_state->count - 1, pool->maxThreadCount());
    for (int i = 0; i < helpers; ++i)
        pool->start([state = m_state] { state->takeItems(); });
}

SharedWork::~SharedWork() { finish(); }

void SharedWork::finish()
{
    m_state->takeItems();
    m_state->waitUntilSettled();
}

void SharedWork::run(int count, std::function<void(int)> item) { SharedWork(count, std::move(item)).finish(); }

} // namespace pelmot
