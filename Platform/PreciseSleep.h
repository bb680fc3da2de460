#pragma once

#include <QCoroTask>

#include <chrono>

namespace pelmot::platform {

// Resumes the caller after `duration` on its own thread's event loop, with a precise timer: the
// coarse kind may fire up to 5% late, which a count or a delay the user sees must not do.
QCoro::Task<> sleepPrecisely(std::chrono::milliseconds duration);

} // namespace pelmot::platform
