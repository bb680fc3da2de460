// ctest-labels: gui
#include "CaptureHistoryUI/SpringMotion.h"
#include "support/TestEnvironment.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace pelmot;
using namespace pelmot::test;

namespace {

struct Curve {
    double peak = 0;
    bool monotonic = true;
    bool finite = true;
};

// The spring's path from rest over `seconds`, sampled every millisecond.
Curve trace(double response, double damping, double seconds)
{
    Curve curve;
    double previous = 0;
    for (int ms = 0; ms <= int(seconds * 1000); ++ms) {
        const double x = SpringMotion::progress(ms / 1000.0, response, damping);
        curve.finite = curve.finite && std::isfinite(x);
        curve.monotonic = curve.monotonic && x >= previous;
        curve.peak = std::max(curve.peak, x);
        previous = x;
    }
    return curve;
}

} // namespace

// The card's hover, selection and uploaded-mark springs.
TEST(SpringMotionTest, TheCardsSpringsSettleWithinTheirResponseAndOvershootAsTheirDampingSays)
{
    const struct {
        const char* name;
        double response;
        double damping;
    } springs[] = {{"hover", 0.28, 0.65}, {"selection", 0.3, 0.7}, {"uploaded mark", 0.35, 0.7}};
    for (const auto& s : springs) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(SpringMotion::progress(0, s.response, s.damping), 0);
        EXPECT_NEAR(SpringMotion::progress(s.response, s.response, s.damping), 1, 0.03) << "all but settled after one response";
        // The motion ends on the target after two responses; the jump there must be too small to see.
        EXPECT_NEAR(SpringMotion::progress(2 * s.response, s.response, s.damping), 1, 0.001);
        // A damped spring's one overshoot: exp(-πζ / √(1 − ζ²)) of the distance.
        const double overshoot = std::exp(-std::numbers::pi * s.damping / std::sqrt(1 - s.damping * s.damping));
        EXPECT_NEAR(trace(s.response, s.damping, 2 * s.response).peak, 1 + overshoot, 0.001);
    }
}

TEST(SpringMotionTest, ACriticallyOrOverDampedSpringNeverPassesItsTarget)
{
    for (const double damping : {1.0, 1.5}) {
        SCOPED_TRACE(damping);
        const Curve curve = trace(0.3, damping, 1.0);
        EXPECT_TRUE(curve.finite);
        EXPECT_TRUE(curve.monotonic);
        EXPECT_LE(curve.peak, 1);
        EXPECT_GT(SpringMotion::progress(0.3, 0.3, damping), 0.5) << "it still moves towards the target";
    }
}

TEST(SpringMotionTest, ANewTargetTakesOverFromWhereTheValueIsAndTheMotionEndsOnTheTarget)
{
    QWidget owner;
    SpringMotion spring(owner, 0.28, 0.65);
    spring.moveTo(1);
    ASSERT_TRUE(waitUntil([&] { return spring.value() > 0.5; }));
    const double midway = spring.value();
    spring.moveTo(0);
    EXPECT_EQ(spring.value(), midway) << "turning back does not jump";
    ASSERT_TRUE(waitUntil([&] { return spring.value() != midway; }));
    EXPECT_LT(spring.value(), midway) << "it heads for the new target";
    ASSERT_TRUE(waitUntil([&] { return spring.value() == 0; }));

    // Asking again for the target it is on starts nothing.
    spring.moveTo(0);
    EXPECT_EQ(spring.value(), 0);
}
