#pragma once

#include <QAbstractNativeEventFilter>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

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

// Calls `changed` whenever the server reports a new monitor layout, on the main thread.
class MonitorWatch final : public QAbstractNativeEventFilter {
public:
    explicit MonitorWatch(std::function<void()> changed);
    ~MonitorWatch() override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void()> m_changed;
    uint8_t m_firstEvent = 0;
};

} // namespace pelmot::platform::x11
