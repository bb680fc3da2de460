#pragma once

#include <QtGlobal>

#include <optional>

// How long each step of the road from a hot key to the written capture file takes, on the
// monotonic clock the X server also stamps its events with. Logged as debug messages of
// "ua.pelmot.app.timing" (QT_LOGGING_RULES="ua.pelmot.app.timing.debug=true"); costs nothing
// otherwise. Main thread, or any thread for `step`, which only logs.
namespace pelmot::platform::CaptureTiming {

// The monotonic clock in milliseconds.
qint64 now();

// Starts a road, at `startedAt` when the event that began it carries its own time (a key press's
// server time), else now.
void begin(const char* what, std::optional<qint64> startedAt = std::nullopt);
// Logs a step with the time since the road began and since the step before.
void step(const char* what);

} // namespace pelmot::platform::CaptureTiming
