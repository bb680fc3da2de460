#pragma once

#include <chrono>
#include <optional>
#include <vector>

namespace pelmot {

// Host-clock times: nanoseconds of the monotonic clock that stamps every captured sample.
using HostTime = std::chrono::nanoseconds;

// When a recording was paused and resumed, on the host clock. Samples inside a pause are not
// written, and every later sample moves earlier by the paused time before it, so the file has no
// gap where the pause was.
struct PauseTimeline {
    struct Pause {
        HostTime start{};
        std::optional<HostTime> end;
        bool operator==(const Pause&) const = default;
    };

    std::vector<Pause> pauses;

    bool isPaused() const { return !pauses.empty() && !pauses.back().end; }
    // A pause while paused keeps the running pause's start.
    void pause(HostTime t);
    // Closes the open pause, never before its start; ignored while running.
    void resume(HostTime t);
    // Inside a pause: its start is inside, its end is not.
    bool isDropped(HostTime t) const;
    // The paused time that lies before `t`.
    HostTime pausedDuration(HostTime t) const;
};

} // namespace pelmot
