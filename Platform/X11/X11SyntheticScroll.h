#pragma once

#include "Platform/SyntheticScroll.h"

namespace pelmot::platform::x11 {

// Wheel clicks through the XTEST extension. A wheel on X11 is a pair of buttons per axis and
// each click scrolls by as much as the receiving application decides, so an amount in points
// becomes a count of clicks at an assumed distance per click. The clicks go to the window under
// the pointer, so the pointer is moved to the point for them and put back at once.
class X11SyntheticScroll final : public SyntheticScroll {
public:
    bool scroll(QPointF point, int points, bool horizontal) override;

    // What one click scrolls in common toolkits (three lines of about 20 points). Guessing low
    // sends more clicks and risks scrolling further than asked; the capture that uses this
    // recovers from an overshoot but not from an unreadable jump, so the guess errs high.
    static constexpr int pointsPerClick = 60;
    // Clicks for `points`: at least one for any movement, never more than the amount allows.
    static int clicksFor(int points);
};

} // namespace pelmot::platform::x11
