/*
 * Reads the monotonic clock and chooses the capture source: the X11 one when X11 is available,
 * otherwise one whose `start` returns an error and calls neither callback.
 */
#include "Platform/FrameSource.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11FrameSource.h"

#include <time.h>

namespace pelmot::platform {

std::chrono::nanoseconds hostClockNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds widen to nanoseconds without loss: 2 s and 5 ns give 2000000005.
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

namespace {
class NoFrameSource final : public FrameSource {
public:
    std::expected<void, QString> start(const FrameSourceSettings&, std::function<void(CapturedFrame)>,
                                       std::function<void(const QString&)>) override
    {
        return std::unexpected(QStringLiteral("this desktop offers no screen pictures"));
    }
    // Nothing ever starts here, so there is no thread to wait for.
    void stop() override {}
};
} // namespace

std::unique_ptr<FrameSource> FrameSource::create()
{
    if (x11::isAvailable())
        return std::make_unique<x11::X11FrameSource>();
    return std::make_unique<NoFrameSource>();
}

} // namespace pelmot::platform
