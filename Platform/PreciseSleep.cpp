/*
 * Suspends the calling coroutine on a single-shot timer that lives in the coroutine's own frame
 * until it fires.
 */
#include "Platform/PreciseSleep.h"

#include <QTimer>

#include <QCoroTimer>

namespace pelmot::platform {

QCoro::Task<> sleepPrecisely(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

} // namespace pelmot::platform
