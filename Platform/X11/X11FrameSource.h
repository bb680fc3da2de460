#pragma once

#include "Platform/FrameSource.h"

#include <atomic>
#include <thread>

namespace pelmot::platform::x11 {

class ShmScreenGrabber;

// Pictures by MIT-SHM through a connection of its own, on one capture thread. XDamage and raw
// pointer motion wake it when the area may have changed, and it sleeps otherwise; the pointer is
// drawn from XFixes.
class X11FrameSource final : public FrameSource {
public:
    X11FrameSource() = default;
    ~X11FrameSource() override;

    std::expected<void, QString> start(const FrameSourceSettings& settings,
                                       std::function<void(CapturedFrame)> onFrame,
                                       std::function<void(const QString&)> onFailure) override;
    void stop() override;
    void requestStop() override;

private:
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    // Wakes the capture thread from its wait for the server when the capture stops.
    int m_wake = -1;
};

} // namespace pelmot::platform::x11
