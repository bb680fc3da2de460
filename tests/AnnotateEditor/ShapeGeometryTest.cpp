// ctest-labels: unit
#include "AnnotateEditor/ArrowPath.h"
#include "AnnotateEditor/PencilPath.h"
#include "AnnotateEditor/TextLayout.h"

#include <QLineF>

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

void expectNear(QPointF actual, QPointF expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6);
}

std::vector<QPointF> vertices(const QPainterPath& path)
{
    std::vector<QPointF> result;
    for (int i = 0; i < path.elementCount(); ++i)
        result.emplace_back(path.elementAt(i));
    return result;
}

TEST(ArrowPathTest, HeadLengthAndShaftEnd)
{
    const struct {
        double length, width, shaftEndX;
    } cases[] = {
        {100, 2, 88.8},  // H = 14, the minimum
        {100, 10, 66.4}, // H = 42
        {10, 2, 5.2},    // H = 6, 60 % of a short arrow
    };
    for (const auto& c : cases) {
        const Point end = ArrowPath::shaftEnd({c.length, 0}, {0, 0}, c.width);
        EXPECT_NEAR(end.x, c.shaftEndX, 1e-9) << c.length << " " << c.width;
        EXPECT_NEAR(end.y, 0, 1e-9);
    }
    EXPECT_EQ(ArrowPath::shaftEnd({7, 7}, {7, 7}, 4), (Point{7, 7}));
}

TEST(ArrowPathTest, HeadCornersAndNotchFollowTheArrowsDirection)
{
    const std::vector<QPointF> head = vertices(ArrowPath::head({100, 0}, {0, 0}, 2));
    ASSERT_GE(head.size(), 4u);
    expectNear(head[0], {100, 0});
    expectNear(head[1], {86, -7.7});
    expectNear(head[2], {88.1, 0});
    expectNear(head[3], {86, 7.7});

    // The same head pointing down from (0, 0) to (0, 100).
    const std::vector<QPointF> down = vertices(ArrowPath::head({0, 100}, {0, 0}, 2));
    expectNear(down[0], {0, 100});
    expectNear(down[2], {0, 88.1});

    const std::vector<QPointF> chevron = vertices(ArrowPath::chevron({100, 0}, {0, 0}, 2));
    ASSERT_EQ(chevron.size(), 3u);
    expectNear(chevron[1], {100, 0});
    expectNear(chevron[0], {100 - 12.6, -0.6 * 12.6});
}

TEST(ArrowPathTest, TaperedOutline)
{
    EXPECT_TRUE(ArrowPath::tapered({0, 0}, {0.5, 0}, 4).isEmpty());
    const QPainterPath arrow = ArrowPath::tapered({0, 0}, {100, 0}, 1);
    ASSERT_FALSE(arrow.isEmpty());
    // The tail is rounded with a half-width of 0.75 at width 1, and reaches the tip.
    const QRectF box = arrow.boundingRect();
    EXPECT_NEAR(box.left(), -0.75, 1e-6);
    EXPECT_NEAR(box.right(), 100, 1e-6);
    EXPECT_NEAR(box.top(), -0.6 * 14, 1e-6);
    EXPECT_TRUE(arrow.contains(QPointF(-0.5, 0))) << "the rounded tail lies behind the start";
}

TEST(PencilPathTest, SmoothCurvesPassThroughSegmentMidpoints)
{
    const QPainterPath smooth = PencilPath::smooth({{0, 0}, {10, 0}, {10, 10}});
    ASSERT_EQ(smooth.elementCount(), 5);
    EXPECT_TRUE(smooth.elementAt(0).isMoveTo());
    EXPECT_EQ(smooth.elementAt(1).type, QPainterPath::CurveToElement);
    // Qt stores a quadratic curve as a cubic one; its end is the midpoint.
    const QPointF control1(smooth.elementAt(1)), end(smooth.elementAt(3));
    expectNear(end, {10, 5});
    expectNear(control1, QPointF(0, 0) + 2.0 / 3 * (QPointF(10, 0) - QPointF(0, 0)));
    expectNear(smooth.currentPosition(), {10, 10});

    for (const QPainterPath& single : {PencilPath::smooth({{3, 4}}), PencilPath::polyline({{3, 4}})}) {
        ASSERT_EQ(single.elementCount(), 2);
        EXPECT_NEAR(QLineF(single.elementAt(0), single.elementAt(1)).length(), 0, 0.01);
    }
    EXPECT_TRUE(PencilPath::smooth({}).isEmpty());
    EXPECT_TRUE(PencilPath::polyline({}).isEmpty());
    EXPECT_EQ(PencilPath::polyline({{0, 0}, {1, 1}, {2, 0}}).elementCount(), 3);
}

TEST(TextLayoutTest, SizesAddPaddingByStyle)
{
    AnnotationStyle label;
    label.textStyle = TextStyle::label;
    label.fontSize = 16;
    AnnotationStyle plain = label;
    plain.textStyle = TextStyle::plain;

    const QString text = QStringLiteral("Annotate");
    const Size inner = TextLayout::textSize(text, label, 2);
    const Size labelSize = TextLayout::size(text, label, 2);
    EXPECT_NEAR(labelSize.width - inner.width, 28.8, 1e-9);
    EXPECT_NEAR(labelSize.height - inner.height, 16, 1e-9);
    const Size plainSize = TextLayout::size(text, plain, 2);
    EXPECT_NEAR(plainSize.width - inner.width, 9.6, 1e-9);
    EXPECT_NEAR(plainSize.height - inner.height, 6.4, 1e-9);

    EXPECT_EQ(TextLayout::textSize(QString(), plain, 1), TextLayout::textSize(QStringLiteral(" "), plain, 1));
    EXPECT_EQ(inner.width, std::ceil(inner.width)) << "whole pixels";
    EXPECT_GT(inner.width, TextLayout::textSize(QStringLiteral("Ann"), label, 2).width);
    // Twice the scale, about twice the size.
    EXPECT_NEAR(TextLayout::textSize(text, label, 4).width / inner.width, 2, 0.1);

    const Size oneLine = TextLayout::textSize(QStringLiteral("wide line"), plain, 1);
    const Size twoLines = TextLayout::textSize(QStringLiteral("wide line\nx"), plain, 1);
    EXPECT_EQ(twoLines.width, oneLine.width) << "lines break only at line breaks";
    EXPECT_GT(oneLine.height, 16) << "a line is about as high as the font";
    EXPECT_NEAR(twoLines.height, 2 * oneLine.height, 1.0);
}

} // namespace
