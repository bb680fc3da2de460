/*
 * Measures a road of steps from two shared times, its start and its latest step; begin sets both
 * and logs through step, so each figure refers to the road begun last.
 */
#include "Platform/CaptureTiming.h"

#include "Platform/Logging.h"

#include <atomic>
#include <chrono>

namespace pelmot::platform::CaptureTiming {

namespace {
std::atomic<qint64> roadStart{0};
std::atomic<qint64> lastStep{0};
} // namespace

qint64 now()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void begin(const char* what, std::optional<qint64> startedAt)
{
    if (!lcTiming().isDebugEnabled())
        return;
    const qint64 t = now();
    roadStart = startedAt.value_or(t);
    // With a startedAt 40 ms back, the first line reads "40 ms (+40 ms)".
    lastStep = roadStart.load();
    step(what);
}

void step(const char* what)
{
    if (!lcTiming().isDebugEnabled())
        return;
    const qint64 t = now();
    const qint64 previous = lastStep.exchange(t);
    qCDebug(lcTiming).noquote() << QStringLiteral("%1 ms (+%2 ms) %3").arg(t - roadStart).arg(t - previous).arg(QLatin1String(what));
}

} // namespace pelmot::platform::CaptureTiming
