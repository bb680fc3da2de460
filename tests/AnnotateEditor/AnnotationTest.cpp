// ctest-labels: unit
#include "AnnotateEditor/Annotation.h"
#include "AnnotateEditor/TextLayout.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelmot;
using Kind = Annotation::Kind;

namespace {

// Builds annotations by hand and checks the geometry behind selecting and editing them: bounds,
// hit tests, handles, resizing and moving. The counter and stroke builders both start from this
// one and then add a pointer or points. Freehand strokes leave start and end at the origin, so
// their shape comes from the points alone. Most calls also take a scale, which widens badges,
// highlighter strokes and hit bands. Resizing returns a changed copy that keeps the id, while
// moving changes the annotation in place.
Annotation mark(Kind kind, Point start, Point end, double lineWidth = 2)
{
    Annotation a;
    // Every call gives a new id, so two marks built from the same arguments are not equal; tests
    // that need equal marks copy one instead.
    a.id = QUuid::createUuid();
    a.kind = kind;
    a.start = start;
    a.end = end;
    a.style.lineWidth = lineWidth;
    return a;
}

Annotation counter(Point centre, double lineWidth, std::optional<Point> pointer = std::nullopt)
{
    // Start and end both sit on the centre. The size of the badge comes from line width and scale,
    // not from these points.
    Annotation a = mark(Kind::counter, centre, centre, lineWidth);
    a.pointer = pointer;
    return a;
}

Annotation stroke(Kind kind, std::vector<Point> points, double lineWidth = 2)
{
    Annotation a = mark(kind, {}, {}, lineWidth);
    a.points = std::move(points);
    return a;
}

// The default tolerance suits expected values written to two decimals.
void expectNear(Point actual, Point expected, double tolerance = 0.01)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST(AnnotationTest, SpannedRectangleIsStandardWhicheverWayItWasDrawn)
{
    // Rect takes x, y, width and height, so the far corner is 10 + 30 and 20 + 40.
    const Annotation made = Annotation::make(Kind::rectangle, Rect(10, 20, 30, 40), AnnotationStyle{});
    EXPECT_EQ(made.start, (Point{10, 20}));
    EXPECT_EQ(made.end, (Point{40, 60}));
    EXPECT_EQ(made.rect(), Rect(10, 20, 30, 40));
    EXPECT_FALSE(made.id.isNull());
    EXPECT_EQ(mark(Kind::rectangle, {40, 60}, {10, 20}).rect(), Rect(10, 20, 30, 40));
}

TEST(AnnotationTest, BoundsPerKind)
{
    // The style asks for freehand but there are no points, so this mark must still behave as a
    // box. A pencil, by contrast, counts as freehand even when empty.
    Annotation highlighterBox = mark(Kind::highlighter, {0, 0}, {50, 20});
    highlighterBox.style.highlighterShape = HighlighterShape::freehand;
    // Bounds leave out the stroke of lines, boxes and pencils but include the full width of a
    // freehand highlighter. At line width 4 and scale 2 that width is 36, so 18 is added on each
    // side: x starts at 10 - 18 = -8 and the width is 10 + 36 = 46. The badge reaches 30 from its
    // centre, and a pointer at x = 300 stretches the box from 70 to 300, a width of 230.
    const struct {
        const char* what;
        Annotation mark;
        double scale;
        Rect bounds;
    } cases[] = {
        {"vertical line", mark(Kind::line, {5, 0}, {5, 100}), 1, Rect(5, 0, 0, 100)},
        {"arrow without its head", mark(Kind::arrow, {100, 50}, {0, 0}, 10), 1, Rect(0, 0, 100, 50)},
        {"outlined box without its stroke", mark(Kind::rectangle, {0, 0}, {10, 10}, 20), 1, Rect(0, 0, 10, 10)},
        {"counter", counter({100, 100}, 5), 2, Rect(70, 70, 60, 60)},
        {"counter with pointer", counter({100, 100}, 5, Point{300, 100}), 2, Rect(70, 70, 230, 60)},
        {"pencil without points", stroke(Kind::pencil, {}), 1, Rect(0, 0, 0, 0)},
        {"pencil", stroke(Kind::pencil, {{10, 10}, {20, 30}, {15, 5}}), 1, Rect(10, 5, 10, 25)},
        {"freehand highlighter", stroke(Kind::highlighter, {{10, 10}, {20, 30}}, 4), 2, Rect(-8, -8, 46, 56)},
        {"highlighter styled freehand without points", highlighterBox, 1, Rect(0, 0, 50, 20)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.mark.bounds(c.scale), c.bounds) << c.what;
    EXPECT_FALSE(highlighterBox.isFreehand());
    EXPECT_TRUE(stroke(Kind::pencil, {}).isFreehand());
    EXPECT_DOUBLE_EQ(stroke(Kind::highlighter, {{0, 0}}, 4).highlighterWidth(2), 36);

    Annotation text = mark(Kind::text, {30, 40}, {30, 40});
    text.text = QStringLiteral("Hello");
    // Measured rather than written down, because text size depends on the fonts of the machine.
    // The box hangs from start.
    const Size size = TextLayout::size(text.text, text.style, 2);
    EXPECT_EQ(text.bounds(2), Rect(30, 40, size.width, size.height));
}

TEST(AnnotationTest, EqualityIsFieldWiseWithPicturesByIdentity)
{
    const Annotation a = mark(Kind::rectangle, {0, 0}, {10, 10});
    // Differs from the first in nothing but the id, which is enough to make the two unequal.
    Annotation sameButId = a;
    sameButId.id = QUuid::createUuid();
    EXPECT_NE(a, sameButId);
    const Annotation copy = a;
    EXPECT_EQ(copy, a);

    const QImage pixels(4, 4, QImage::Format_RGB32);
    Annotation first = mark(Kind::image, {0, 0}, {4, 4});
    // Copied with its id, so the picture is the one field that can tell the two apart.
    Annotation second = first;
    // Two pictures made from the same pixels are different pictures; sharing one, as below, makes
    // the marks equal again.
    first.image = AnnotationImage::make(pixels);
    second.image = AnnotationImage::make(pixels);
    EXPECT_NE(first, second);
    second.image = first.image;
    EXPECT_EQ(first, second);

    EXPECT_EQ(Annotation::kindFromRawValue(QStringLiteral("filledRectangle")), Kind::filledRectangle);
    EXPECT_FALSE(Annotation::kindFromRawValue(QStringLiteral("Rectangle")));
    EXPECT_EQ(Annotation::rawValue(Kind::highlighter), QStringLiteral("highlighter"));
}

TEST(AnnotationHitTestTest, PointsAgainstEachShape)
{
    Annotation text = mark(Kind::text, {0, 0}, {0, 0});
    text.text = QStringLiteral("Hi");
    // The edge cases for text are placed relative to this box, so they hold for whatever font is
    // used.
    const Rect textBox = text.bounds(1);
    // Pairs of points just inside and just outside pin each tolerance. At scale 1 a thin outline
    // is hit up to 6 away: on the flat ellipse at y = 10, 15.9 hits and 16.1 misses. The narrow
    // box is hit at its centre because that lies 5 from both sides, within the band. The freehand
    // highlighter is hit at half its width of 18, which is 9, and a text box grows by 2.
    const struct {
        const char* what;
        Annotation mark;
        double scale;
        Point point;
        bool hit;
    } cases[] = {
        {"box centre", mark(Kind::rectangle, {0, 0}, {100, 50}), 1, {50, 25}, false},
        {"box inside band", mark(Kind::rectangle, {0, 0}, {100, 50}), 1, {50, 3}, true},
        {"box outside band", mark(Kind::rectangle, {0, 0}, {100, 50}), 1, {50, -5}, true},
        {"box past band", mark(Kind::rectangle, {0, 0}, {100, 50}), 1, {50, -7}, false},
        {"box right band", mark(Kind::rectangle, {0, 0}, {100, 50}), 1, {103, 25}, true},
        // t = max(12, 8 + 10) = 18 at line width 10 and scale 2.
        {"thick box band", mark(Kind::rectangle, {0, 0}, {100, 100}, 10), 2, {50, -17.5}, true},
        {"thick box past band", mark(Kind::rectangle, {0, 0}, {100, 100}, 10), 2, {50, -18.5}, false},
        {"narrow box anywhere", mark(Kind::rectangle, {0, 0}, {10, 50}), 1, {5, 25}, true},
        {"arrow near shaft", mark(Kind::arrow, {0, 0}, {100, 0}, 4), 1, {50, 10}, true},
        {"arrow off shaft", mark(Kind::arrow, {0, 0}, {100, 0}, 4), 1, {50, 10.5}, false},
        {"line near", mark(Kind::line, {0, 0}, {100, 0}, 4), 1, {50, 6}, true},
        {"line off", mark(Kind::line, {0, 0}, {100, 0}, 4), 1, {50, 7}, false},
        {"ellipse right", mark(Kind::ellipse, {0, 0}, {100, 50}), 1, {100, 25}, true},
        {"ellipse top", mark(Kind::ellipse, {0, 0}, {100, 50}), 1, {50, 0}, true},
        {"ellipse centre", mark(Kind::ellipse, {0, 0}, {100, 50}), 1, {50, 25}, false},
        {"flat ellipse near", mark(Kind::ellipse, {0, 10}, {100, 10}), 1, {50, 15.9}, true},
        {"flat ellipse far", mark(Kind::ellipse, {0, 10}, {100, 10}), 1, {50, 16.1}, false},
        {"counter badge", counter({100, 100}, 5), 1, {117, 100}, true},
        {"counter past badge", counter({100, 100}, 5), 1, {117.5, 100}, false},
        {"counter pointer", counter({100, 100}, 5, Point{200, 100}), 1, {150, 111.5}, true},
        {"counter past pointer", counter({100, 100}, 5, Point{200, 100}), 1, {150, 112}, false},
        {"single-point pencil", stroke(Kind::pencil, {{10, 10}}), 1, {16, 10}, true},
        {"single-point pencil far", stroke(Kind::pencil, {{10, 10}}), 1, {16.5, 10}, false},
        {"empty pencil", stroke(Kind::pencil, {}), 1, {0, 0}, false},
        {"freehand highlighter stroke width", stroke(Kind::highlighter, {{0, 0}, {100, 0}}, 4), 1, {50, 9}, true},
        {"text box grown", text, 1, {textBox.maxX() + 1.9, textBox.midY()}, true},
        {"text box past growth", text, 1, {textBox.maxX() + 2.1, textBox.midY()}, false},
        {"redaction inside", mark(Kind::redact, {0, 0}, {10, 10}), 1, {5, 5}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.mark.hitTest(c.point, c.scale), c.hit) << c.what;
}

TEST(AnnotationHandlesTest, HandleCountsAndPositions)
{
    Annotation text = mark(Kind::text, {0, 0}, {0, 0});
    text.text = QStringLiteral("x");
    EXPECT_EQ(mark(Kind::line, {0, 0}, {10, 10}).handles(1).size(), 2u);
    EXPECT_TRUE(text.handles(1).empty());
    EXPECT_TRUE(counter({0, 0}, 5).handles(1).empty());
    const auto pointer = counter({0, 0}, 5, Point{50, 60}).handles(1);
    // Stops the test before an index could run past the end of the list.
    ASSERT_EQ(pointer.size(), 1u);
    EXPECT_EQ(pointer[0].first, ResizeHandle::end);
    EXPECT_EQ(pointer[0].second, (Point{50, 60}));

    const auto box = mark(Kind::ellipse, {0, 0}, {100, 50}).handles(1);
    // Order is part of the contract here: the checked positions fit a clockwise walk from the top
    // left, with right at 3 and bottom at 5.
    ASSERT_EQ(box.size(), 8u);
    EXPECT_EQ(box[0], std::make_pair(ResizeHandle::topLeft, Point{0, 0}));
    EXPECT_EQ(box[3], std::make_pair(ResizeHandle::right, Point{100, 25}));
    EXPECT_EQ(box[5], std::make_pair(ResizeHandle::bottom, Point{50, 50}));
    // A freehand highlighter's handles sit outside its stroke.
    const auto freehand = stroke(Kind::highlighter, {{10, 10}, {20, 10}}, 4).handles(1);
    // At line width 4 and scale 1 the stroke is 18 wide, so the box starts at 10 - 9 = 1.
    EXPECT_EQ(freehand[0].second, (Point{1, 1}));
}

TEST(AnnotationResizeTest, ConstrainedEndsSnapTo45DegreesKeepingLength)
{
    const Annotation line = mark(Kind::line, {0, 0}, {0, 0});
    // The end keeps its distance from the start and turns to the nearest multiple of 45 degrees.
    // {100, 60} lies at about 31 degrees and 116.62 away, so it lands on the diagonal at 116.62 /
    // sqrt(2) = 82.46. {-100, -42} is about 22.8 degrees off the axis, just past the 22.5 where
    // the choice tips to the diagonal.
    expectNear(line.resized(ResizeHandle::end, {100, 10}, true, 1).end, {100.50, 0});
    expectNear(line.resized(ResizeHandle::end, {100, 60}, true, 1).end, {82.46, 82.46});
    expectNear(line.resized(ResizeHandle::end, {-100, -42}, true, 1).end, {-76.69, -76.69});
    expectNear(line.resized(ResizeHandle::end, {100, 10}, false, 1).end, {100, 10});

    Annotation withEnd = mark(Kind::arrow, {0, 0}, {100, 100});
    // Dragging the start turns it about the end. The offset (-10, -98) is nearly vertical, so x
    // becomes 100 and the full length goes into y.
    expectNear(withEnd.resized(ResizeHandle::start, {90, 2}, true, 1).start, {100, 100 - std::hypot(10, 98)});

    const Annotation badge = counter({10, 10}, 5);
    // A counter without a pointer offers no handle, yet resizing by the end handle is how it gains
    // one.
    const Annotation pointed = badge.resized(ResizeHandle::end, {80, 15}, false, 1);
    EXPECT_EQ(pointed.pointer, (Point{80, 15}));
    EXPECT_EQ(pointed.id, badge.id);
    EXPECT_FALSE(badge.pointer) << "the original is untouched";
}

TEST(AnnotationResizeTest, BoxHandles)
{
    // The side or corner opposite the handle stays put, and dragging past it turns the box over.
    // Pictures keep their aspect even when unconstrained: 300 wide at 2:1 gives 150 high, and for
    // a side handle the extra height is split, so y = -25. When a corner is constrained the larger
    // size wins: dragging to {100, 90} leaves 100 by 10, which grows to 100 by 50 and stays
    // anchored at {200, 100}. A box of height 0 has no ratio to keep and resizes freely.
    const struct {
        const char* what;
        Annotation mark;
        ResizeHandle handle;
        Point to;
        bool constrain;
        Rect result;
    } cases[] = {
        {"turned over", mark(Kind::rectangle, {0, 0}, {100, 50}), ResizeHandle::topLeft, {150, 80}, false,
         Rect(100, 50, 50, 30)},
        {"free", mark(Kind::rectangle, {0, 0}, {200, 100}), ResizeHandle::bottomRight, {300, 100}, false,
         Rect(0, 0, 300, 100)},
        {"picture corner", mark(Kind::image, {0, 0}, {200, 100}), ResizeHandle::bottomRight, {300, 100}, false,
         Rect(0, 0, 300, 150)},
        {"picture side", mark(Kind::image, {0, 0}, {200, 100}), ResizeHandle::right, {300, 50}, false,
         Rect(0, -25, 300, 150)},
        {"constrained top", mark(Kind::rectangle, {0, 0}, {200, 100}), ResizeHandle::top, {0, -100}, true,
         Rect(-100, -100, 400, 200)},
        {"constrained top-left", mark(Kind::rectangle, {0, 0}, {200, 100}), ResizeHandle::topLeft, {100, 90},
         true, Rect(100, 50, 100, 50)},
        {"flat box cannot keep aspect", mark(Kind::rectangle, {0, 0}, {200, 0}), ResizeHandle::bottom, {0, 50},
         true, Rect(0, 0, 200, 50)},
        {"shrunk to nothing", mark(Kind::rectangle, {0, 0}, {200, 100}), ResizeHandle::right, {0, 50}, false,
         Rect(0, 0, 0, 100)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.mark.resized(c.handle, c.to, c.constrain, 1).rect(), c.result) << c.what;
}

TEST(AnnotationResizeTest, FreehandStrokesScaleTheirPointsAboutTheBox)
{
    const Annotation pencil = stroke(Kind::pencil, {{10, 10}, {15, 20}, {20, 30}});
    // The box grows from 10 by 20 to 20 by 40 with its top left fixed, so each offset doubles:
    // {15, 20} becomes {10 + 5 * 2, 10 + 10 * 2}.
    const Annotation bigger = pencil.resized(ResizeHandle::bottomRight, {30, 50}, false, 1);
    ASSERT_EQ(bigger.points.size(), 3u);
    expectNear(bigger.points[0], {10, 10});
    expectNear(bigger.points[1], {20, 30});
    expectNear(bigger.points[2], {30, 50});
    EXPECT_EQ(bigger.start, pencil.start);

    // With a width of 0 there is no horizontal factor to scale by. The new box spans x from 10 to
    // 30, and the points go to its left edge.
    const Annotation vertical = stroke(Kind::pencil, {{10, 0}, {10, 40}});
    const Annotation moved = vertical.resized(ResizeHandle::left, {30, 20}, false, 1);
    for (const Point& p : moved.points)
        EXPECT_DOUBLE_EQ(p.x, 10) << "a box of width 0 puts every point on the new minimum x";
    // With no points there is nothing to scale, and the call must still return normally.
    EXPECT_TRUE(stroke(Kind::pencil, {}).resized(ResizeHandle::right, {5, 5}, false, 1).points.empty());
}

TEST(AnnotationResizeTest, MovingShiftsEveryPointButNotTheNumber)
{
    // The pointer has to travel with the badge, otherwise a moved counter would point somewhere
    // else.
    Annotation badge = counter({100, 100}, 5, Point{200, 150});
    badge.counterValue = 4;
    badge.move(Vector{5, -3});
    EXPECT_EQ(badge.start, (Point{105, 97}));
    EXPECT_EQ(badge.pointer, (Point{205, 147}));
    EXPECT_EQ(badge.counterValue, 4);

    Annotation pencil = stroke(Kind::pencil, {{0, 0}, {1, 1}});
    pencil.move(Vector{2, 2});
    EXPECT_EQ(pencil.points[1], (Point{3, 3}));
}

TEST(GeometryTest, DistanceToSegmentAndKeepAspect)
{
    // A segment of length 0 is treated as a point, so no division by its length may spoil the
    // result.
    EXPECT_DOUBLE_EQ(Geometry::distanceToSegment({5, 5}, {0, 0}, {0, 0}), std::hypot(5, 5));
    // The nearest spot on the line lies before the segment begins, so the distance is to its first
    // end: 3 and 4 give 5.
    EXPECT_DOUBLE_EQ(Geometry::distanceToSegment({-3, 4}, {0, 0}, {10, 0}), 5);
    EXPECT_DOUBLE_EQ(Geometry::distanceToSegment({5, 4}, {0, 0}, {10, 0}), 4);
    // The second rectangle supplies the ratio, here 2:1. The height of 100 asks for a width of
    // 200, and the bottom-left handle holds the top-right corner, so x = 100 - 200.
    EXPECT_EQ(Geometry::keepAspect(Rect(0, 0, 100, 100), Rect(0, 0, 200, 100), ResizeHandle::bottomLeft),
              Rect(-100, 0, 200, 100));
    // Now the width decides: 100 asks for a height of 50, and the bottom edge at 40 stays, so y =
    // 40 - 50.
    EXPECT_EQ(Geometry::keepAspect(Rect(0, 0, 100, 40), Rect(0, 0, 200, 100), ResizeHandle::topRight),
              Rect(0, -10, 100, 50));
}

} // namespace
