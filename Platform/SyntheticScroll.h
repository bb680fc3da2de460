#pragma once

#include <QPointF>

namespace pelmot::platform {

// Scroll-wheel turns made up by the application, delivered to whatever lies under a point of the
// screen as if the user had turned the wheel there. Main thread.
class SyntheticScroll {
public:
    virtual ~SyntheticScroll() = default;

    // The display server's input; where there is none (offscreen tests) one that scrolls nothing.
    static SyntheticScroll& system();

    // Scrolls the content under `point` (y-down points, origin at the primary screen's top-left)
    // by about `points`: a negative amount moves towards the end of the content (down, or right
    // when `horizontal`), a positive one back towards its start. The pointer ends where it was.
    // False when nothing could be sent.
    virtual bool scroll(QPointF point, int points, bool horizontal) = 0;
};

} // namespace pelmot::platform
