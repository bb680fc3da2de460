/*
 * Asks the PulseAudio server for its sources and its default source, blocking the caller while a
 * private main loop runs on the same thread. audioInputs connects, sends both requests together,
 * and runUntil turns the loop so that the callbacks fill one shared result. Connecting and
 * answering draw on a single deadline, and a timeout discards even a partly filled list.
 */
#include "Platform/AudioInputs.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <chrono>
#include <functional>
#include <memory>

namespace pelmot::platform {

namespace {
// Menus build the list while the user waits; a stuck server must not freeze them for long.
constexpr auto answerTimeout = std::chrono::milliseconds(1000);

struct LoopDeleter {
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextDeleter {
    void operator()(pa_context* context) const
    {
        // Disconnecting needs the reference still held, so it comes before the unref.
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};
struct OperationDeleter {
    void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};
using Operation = std::unique_ptr<pa_operation, OperationDeleter>;

// Runs the loop until `done` holds; false when the deadline passed first or the loop broke.
bool runUntil(pa_mainloop* loop, std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done)
{
    while (!done()) {
        // Recomputed on each turn, so a stream of small events cannot stretch the wait: 300 ms
        // into a 1000 ms limit, the poll gets at most 700000 microseconds.
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        if (pa_mainloop_prepare(loop, int(left.count())) < 0 || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
            return false;
    }
    return true;
}

bool finished(const Operation& operation)
{
    // A null operation is a request that could not be made; it counts as finished, so no time is
    // spent waiting for it.
    return !operation || pa_operation_get_state(operation.get()) != PA_OPERATION_RUNNING;
}

void addSource(pa_context*, const pa_source_info* info, int endOfList, void* result)
{
    // The closing call of the list carries no source to read.
    if (endOfList || !info || info->monitor_of_sink != PA_INVALID_INDEX)
        return;
    const char* description = info->description ? info->description : info->name;
    static_cast<AudioInputs*>(result)->devices.push_back({QString::fromUtf8(info->name), QString::fromUtf8(description)});
}

void takeDefaultSource(pa_context*, const pa_server_info* info, void* result)
{
    if (info && info->default_source_name)
        static_cast<AudioInputs*>(result)->defaultID = QString::fromUtf8(info->default_source_name);
}
} // namespace

AudioInputs audioInputs()
{
    const auto deadline = std::chrono::steady_clock::now() + answerTimeout;
    // Declared before the context, so it is destroyed after it: the context works through this
    // loop's API.
    std::unique_ptr<pa_mainloop, LoopDeleter> loop(pa_mainloop_new());
    if (!loop)
        return {};
    std::unique_ptr<pa_context, ContextDeleter> context(pa_context_new(pa_mainloop_get_api(loop.get()), "Pelmot"));
    if (!context || pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return {};
    const auto settled = [&] {
        const pa_context_state_t state = pa_context_get_state(context.get());
        // A failed or terminated connection ends the wait too, so the state is checked again
        // afterwards.
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    };
    if (!runUntil(loop.get(), deadline, settled) || pa_context_get_state(context.get()) != PA_CONTEXT_READY)
        return {};

    AudioInputs result;
    const Operation server(pa_context_get_server_info(context.get(), takeDefaultSource, &result));
    const Operation sources(pa_context_get_source_info_list(context.get(), addSource, &result));
    if (!runUntil(loop.get(), deadline, [&] { return finished(server) && finished(sources); }))
        return {};
    return result;
}

} // namespace pelmot::platform
