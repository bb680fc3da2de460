#pragma once

#include <QAbstractNativeEventFilter>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

// The monitors as the X server lays them out now, read from RandR itself: Qt keeps a screen's old
// position when a monitor only moves, and we place windows and cut pictures by these rectangles.
namespace pelmot::platform::x11 {

struct Monitor {
    QString name;
    // Root-window pixels.
    QRect geometry;
    bool operator==(const Monitor&) const = default;
};

// The active monitors, the primary one first; nothing when the server has no RandR 1.5, and then
// Qt's screens are all there is to go by. Main thread.
std::optional<std::vector<Monitor>> monitors();

// The part of the root that the window manager leaves to windows (_NET_WORKAREA of the current
// desktop); nothing when it publishes none.
std::optional<QRect> workArea();

// Calls `changed`, on the main thread, whenever the server reports something `monitors` or
// `workArea` would now answer differently: a new output or monitor layout, a new work area, or
// another current desktop.
class MonitorWatch final : public QAbstractNativeEventFilter {
public:
    explicit MonitorWatch(std::function<void()> changed);
    ~MonitorWatch() override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool reportsChange(const xcb_generic_event_t* event) const;

    std::function<void()> m_changed;
    bool m_watching = false;
    uint8_t m_firstRandrEvent = 0; // 0 without RandR
    xcb_atom_t m_workArea = 0;
    xcb_atom_t m_currentDesktop = 0;
};

} // namespace pelmot::platform::x11
