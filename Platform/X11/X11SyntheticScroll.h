#pragma once

#include "Platform/SyntheticScroll.h"

#include <chrono>

namespace pelmot::platform::x11 {

// Wheel clicks through the XTEST extension. A wheel on X11 is a pair of buttons per axis and
// each click scrolls by as much as the receiving application decides, so an amount in points
// becomes a count of clicks at an assumed distance per click. The clicks go to the window under
// the pointer, so the pointer is moved to the point for them and put back once they are through.
class X11SyntheticScroll final : public SyntheticScroll {
public:
    bool scroll(QPointF point, int points, bool horizontal) override;

    // What one click is taken to scroll. Common toolkits scroll 50 to 75 points (three lines);
    // guessing low would send more clicks and scroll further than asked. A busy application may
    // also take in one step's clicks only with the next, and the capture that uses this can line
    // up two steps at once only while they stay short of the visible part, so the guess errs high.
    static constexpr int pointsPerClick = 80;
    // Clicks for `points`: at least one for any movement, never more than the amount allows.
    static int clicksFor(int points);
    // The most one scroll waits for the clicks to get past another client's hold on the pointer.
    static constexpr std::chrono::milliseconds longestHold{200};
};

} // namespace pelmot::platform::x11
