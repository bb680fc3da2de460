#pragma once

#include <functional>
#include <memory>

namespace pelmot {

// Independent items of work shared between the thread that asks for them and the global thread
// pool. Nothing ever waits for a task that has not begun: whoever finishes takes every item not
// yet begun and then waits only for those under way, so the work completes while the pool is busy
// or its threads wait for something this thread makes. Asked for on one of the pool's own threads,
// the items run on that thread alone: the pool is then already sharing out an outer piece of work.
class SharedWork {
public:
    // Starts handing the items out to the pool; `item` is called with every index in [0, count)
    // exactly once, from any thread.
    SharedWork(int count, std::function<void(int)> item);
    // Finishes.
    ~SharedWork();
    SharedWork(const SharedWork&) = delete;
    SharedWork& operator=(const SharedWork&) = delete;

    // Runs the items nobody has begun on the calling thread, then waits for those under way.
    void finish();

    // Every item, the calling thread taking part.
    static void run(int count, std::function<void(int)> item);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace pelmot
