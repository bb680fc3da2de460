/*
 * Keeps pauses in order, only the last of them open, and works out from them which samples to drop
 * and how much paused time precedes a moment.
 */
#include "RecordingKit/PauseTimeline.h"

#include <algorithm>

namespace pelmot {

void PauseTimeline::pause(HostTime t)
{
    if (isPaused())
        return;
    pauses.push_back(Pause{t, std::nullopt});
}

void PauseTimeline::resume(HostTime t)
{
    if (!isPaused())
        return;
    Pause& last = pauses.back();
    last.end = std::max(last.start, t);
}

bool PauseTimeline::isDropped(HostTime t) const
{
    return std::any_of(pauses.begin(), pauses.end(),
                       [t](const Pause& p) { return t >= p.start && (!p.end || t < *p.end); });
}

HostTime PauseTimeline::pausedDuration(HostTime t) const
{
    HostTime total{0};
    for (const Pause& p : pauses) {
        // An open pause counts up to t: pauses 2–5 and 8–open give 3 + 2 = 5 at t = 10.
        const HostTime end = std::min(t, p.end.value_or(t));
        if (end > p.start)
            total += end - p.start;
    }
    return total;
}

} // namespace pelmot
