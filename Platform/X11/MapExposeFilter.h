#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <optional>
#include <unordered_map>

namespace pelmot::platform::x11 {

// Leaves out, for the windows it follows, the expose that the server sends with a map. Qt already
// paints and flushes the whole window when the map is reported, and flushes all of it again for
// that expose: for a screen-sized window, a second screen's worth of pixels that change nothing.
// Both events of one map carry the map request's sequence number, which tells that expose from a
// later one that something else on the screen caused. Main thread.
class MapExposeFilter final : public QAbstractNativeEventFilter {
public:
    // Installed on the application at first use.
    static MapExposeFilter& instance();

    void follow(uint32_t window);
    void forget(uint32_t window);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // The sequence number of each followed window's last map.
    std::unordered_map<uint32_t, std::optional<uint16_t>> m_lastMap;
};

} // namespace pelmot::platform::x11
