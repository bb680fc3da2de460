#pragma once

#include <QAbstractNativeEventFilter>

#include <functional>

#include <xcb/xcb.h>

namespace pelmot::platform::x11 {

// Calls `changed`, on the main thread, whenever the selection a compositing manager holds on the
// first screen (_NET_WM_CM_S0) gets a new owner or loses its owner, as XFixes reports it: when
// one starts, and when it stops or dies. Nothing is called without XFixes.
class CompositorWatch final : public QAbstractNativeEventFilter {
public:
    explicit CompositorWatch(std::function<void()> changed);
    ~CompositorWatch() override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void()> m_changed;
    bool m_watching = false;
    uint8_t m_selectionEvent = 0;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
};

} // namespace pelmot::platform::x11
