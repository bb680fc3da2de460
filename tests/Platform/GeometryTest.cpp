// ctest-labels: unit
#include "Platform/CoordinateSpace.h"
#include "Platform/Geometry.h"

#include <gtest/gtest.h>

using namespace pelmot;

// The constructor takes an origin and a size, and a rectangle owns its minimum edges but not its
// maximum ones, so two rectangles side by side never both claim a point on their common edge.
TEST(Geometry, ContainsIncludesMinimumEdgesAndExcludesMaximumOnes)
{
    // Spans x from 10 to 40 (10 + 30) and y from 20 to 60 (20 + 40), so 39.999 is still inside
    // while 40 is out.
    const Rect r(10, 20, 30, 40);
    const struct {
        Point point;
        bool inside;
    } cases[] = {
        {{10, 20}, true}, {{39.999, 59.999}, true}, {{40, 30}, false}, {{20, 60}, false},
        {{9.999, 30}, false}, {{25, 19.999}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r.contains(c.point), c.inside) << c.point.x << "," << c.point.y;
    // From (40, 60) a size of (-30, -40) reaches back to (10, 20), the minimum corner, which
    // counts as inside.
    EXPECT_TRUE(Rect(40, 60, -30, -40).contains(Point{10, 20})) << "negative sizes are standardized";
    EXPECT_FALSE(Rect::null().contains(Point{0, 0}));
}

TEST(Geometry, IntegralFloorsTheOriginAndCeilsTheFarEdges)
{
    // The far edges are rounded, not the size: 0.5 + 10.1 = 10.6 goes up to 11, and 1.2 + 3.3 =
    // 4.5 goes up to 5, which leaves a height of 5 - 1 = 4.
    EXPECT_EQ(Rect(0.5, 1.2, 10.1, 3.3).integral(), Rect(0, 1, 11, 4));
    // Below zero the origin still moves down, -1.5 to -2, and the far edge up, -0.5 to 0, hence a
    // height of 2.
    EXPECT_EQ(Rect(-0.5, -1.5, 1, 1).integral(), Rect(-1, -2, 2, 2));
    EXPECT_EQ(Rect(3, 4, 5, 6).integral(), Rect(3, 4, 5, 6));
    EXPECT_TRUE(Rect::null().integral().isNull());
    // A drag from pixel (302, 202) to (702, 502) at 1.5 pixels to the point, taken in points with
    // y upward from the foot of a 1080-pixel screen and back in pixels: 400 × 300, not 400 × 301.
    const double scale = 1.5;
    const double screenTop = 1080 / scale;
    // Thirds such as 302 / 1.5 = 201.33 have no exact double, so an edge can come back a hair past
    // its whole pixel. integral() must absorb that error, or the ceiling would add a row.
    const Rect points(302 / scale, screenTop - 502 / scale, 702 / scale - 302 / scale, 300 / scale);
    const Rect pixels(scale * points.minX(), scale * (screenTop - points.maxY()), scale * points.width(),
                      scale * points.height());
    EXPECT_EQ(pixels.integral(), Rect(302, 202, 400, 300));
}

TEST(Geometry, IntersectionOfTouchingRectanglesIsEmptyButNotNull)
{
    const Rect left(0, 0, 10, 10);
    const Rect touching(10, 0, 10, 10);
    const Rect common = left.intersection(touching);
    EXPECT_FALSE(common.isNull());
    EXPECT_TRUE(common.isEmpty());
    // The common part is the edge x = 10: no width, but the full height of 10. With a gap between
    // the two, as below, the result is null instead.
    EXPECT_EQ(common, Rect(10, 0, 0, 10));
    EXPECT_FALSE(left.intersects(touching));

    EXPECT_TRUE(left.intersection(Rect(11, 0, 5, 5)).isNull());
    EXPECT_EQ(left.intersection(Rect(5, 5, 10, 10)), Rect(5, 5, 5, 5));
    EXPECT_TRUE(left.intersects(Rect(5, 5, 10, 10)));
}

TEST(Geometry, UnionAndContainmentOfRectangles)
{
    EXPECT_EQ(Rect(0, 0, 1, 1).united(Rect(5, 5, 1, 1)), Rect(0, 0, 6, 6));
    // Null is the neutral element of a union; it does not pull the result towards the origin.
    EXPECT_EQ(Rect::null().united(Rect(1, 2, 3, 4)), Rect(1, 2, 3, 4));
    EXPECT_TRUE(Rect(0, 0, 10, 10).contains(Rect(0, 0, 10, 10)));
    EXPECT_FALSE(Rect(0, 0, 10, 10).contains(Rect(5, 5, 10, 1)));
}

TEST(Geometry, RectangleTextFormsRoundTrip)
{
    EXPECT_EQ(rectToString(Rect(10, 20, 300, 400)), "{{10, 20}, {300, 400}}");
    EXPECT_EQ(rectToString(Rect(-1.5, 0, 0.25, 2)), "{{-1.5, 0}, {0.25, 2}}");
    EXPECT_EQ(rectFromString("{{10, 20}, {300, 400}}"), Rect(10, 20, 300, 400));
    // The writer puts a space after each comma, but the reader does not need it.
    EXPECT_EQ(rectFromString("{{-1.5,0},{0.25,2}}"), Rect(-1.5, 0, 0.25, 2));
    EXPECT_EQ(rectFromString(rectToString(Rect(1.125, -7, 3, 4))), Rect(1.125, -7, 3, 4));
}

TEST(Geometry, TextThatIsNotARectangleGivesTheZeroRectangle)
{
    // The whole text has to match, so trailing words spoil an otherwise good rectangle, and "nan"
    // is refused although number parsers commonly accept it.
    for (const char* text : {"", "garbage", "{{1, 2}, {3}}", "{{a, b}, {c, d}}", "{{1, 2}, {3, 4}} extra",
                             "{{nan, 0}, {1, 1}}", "{{1, 2, 3, 4}}"})
        EXPECT_EQ(rectFromString(QString::fromUtf8(text)), Rect::zero()) << text;
}

TEST(Geometry, HalvesRoundAwayFromZero)
{
    EXPECT_EQ(roundHalfAwayFromZero(2.5), 3);
    // Tells this rounding from floor(x + 0.5), which would give -2.
    EXPECT_EQ(roundHalfAwayFromZero(-2.5), -3);
    EXPECT_EQ(roundHalfAwayFromZero(2.49), 2);
}

TEST(Geometry, FlipsBetweenModelAndQtSpaceAroundThePrimaryHeight)
{
    const double height = 1080;
    const Rect model(100, 0, 200, 50); // a strip along the bottom of the primary screen
    // The strip's upper edge is at y = 50 in the model, and Qt measures down from the top, so its
    // y becomes 1080 - 50 = 1030.
    const QRectF qt = toQtRect(model, height);
    EXPECT_EQ(qt, QRectF(100, 1030, 200, 50));
    EXPECT_EQ(fromQtRect(qt, height), model);
    EXPECT_EQ(toQtPoint(Point{5, 1080}, height), QPointF(5, 0));
    EXPECT_EQ(fromQtPoint(QPointF(5, 0), height), (Point{5, 1080}));
}
