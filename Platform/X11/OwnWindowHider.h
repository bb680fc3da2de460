#pragma once

#include <QRect>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

struct xcb_connection_t;

namespace pelmot::platform::x11 {

// Takes this application's windows out of a root-window picture. A root grab sees whatever is on
// screen, so the windows must really disappear for a moment. Unmapping would make the window
// manager forget them (and their position, maximised state and focus), so instead each managed
// window's top-level gets an empty bounding shape, which the server treats as no window at all and
// which is undone exactly afterwards. A window nobody manages is moved off the screen and back
// instead: some compositing managers keep painting a window whose shape changed, but every one
// follows a move. A window the application hides meanwhile stays hidden, wherever it is put back.
// The windows below are exposed and repaint; `hide` returns once the area has stayed free of new
// damage for a moment, or after a bounded wait.
class OwnWindowHider {
public:
    explicit OwnWindowHider(xcb_connection_t* connection);
    ~OwnWindowHider();
    OwnWindowHider(const OwnWindowHider&) = delete;
    OwnWindowHider& operator=(const OwnWindowHider&) = delete;

    // Hides those of `windows` whose frame intersects `area` (root pixels) and waits for the
    // area to repaint. Windows that are gone or unmapped are skipped, and so are windows whose
    // shape leaves the area out. With `settle` it waits for the area even when it hid none, as
    // after windows their owner has just hidden.
    void hide(const std::vector<uint32_t>& windows, const QRect& area, bool settle);
    // Gives every hidden window its shape or place back; also done on destruction.
    void restore();

    // How long the area must stay quiet, and the most `hide` waits in all.
    static constexpr std::chrono::milliseconds quietPeriod{30};
    static constexpr std::chrono::milliseconds longestWait{500};

private:
    struct Hidden {
        uint32_t toplevel = 0;
        // Where a window nobody manages stood before it was moved away.
        std::optional<QPoint> movedFrom;
        bool wasShaped = false;
        uint8_t ordering = 0;
        std::vector<QRect> rectangles;
    };
    void waitForRepaint(const QRect& area, uint32_t damage);

    xcb_connection_t* m_connection;
    std::vector<Hidden> m_hidden;
};

} // namespace pelmot::platform::x11
