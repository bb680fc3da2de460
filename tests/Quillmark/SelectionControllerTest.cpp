// ctest-labels: gui
#include "CaptureKit/SavedArea.h"
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Quillmark/Selection/AllInOneModel.h"
#include "Quillmark/Selection/AreaContextMenu.h"
#include "Quillmark/Selection/Cursors.h"
#include "Quillmark/Selection/LightPill.h"
#include "Quillmark/Selection/OverlayWindow.h"
#include "Quillmark/Selection/SavedAreasStore.h"
#include "Quillmark/Selection/ScrollStartBar.h"
#include "Quillmark/Selection/SelectionController.h"
#include "support/TestEnvironment.h"

#include <QCoroTask>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace pelmot;
using namespace pelmot::test;
using Phase = SelectionController::Phase;
using Handle = SelectionController::Handle;
using Purpose = SelectionPurpose;

namespace {

// Two 1920 × 1080 screens side by side, the primary on the left.
const Rect leftScreen(0, 0, 1920, 1080);
// Starts exactly where the left screen ends, so a rectangle that crosses x 1920 lies on both and
// the tests can tell which of them it is kept on.
const Rect rightScreen(1920, 0, 1920, 1080);
// The one window the environment lists. It covers x 100..700 and y 100..500, so (300, 300) is on
// it and (1000, 900) beside it.
const WindowInfo editor{
    .id = 7, .pid = 70, .frame = Rect(100, 100, 600, 400), .owner = "Editor", .title = "a", .identity = {}};

// One open selection on the two screens, with its answer and the shutter sounds counted.
struct Selection {
    // Opens the selection at once and leaves it running. The environment's callbacks hold this
    // object's address, so it must stay where it was built. With no scales given the tests expect
    // whole points.
    explicit Selection(Purpose purpose, bool windowMode = false, OverlayOptions options = {}, Point mouse = {50, 50},
                       SavedAreasStore* savedAreas = nullptr, std::vector<double> scales = {})
    {
        SelectionEnvironment environment;
        environment.screens = {leftScreen, rightScreen};
        environment.screenScales = std::move(scales);
        environment.listWindows = [] { return std::vector<WindowInfo>{editor}; };
        environment.mouse = mouse;
        environment.playShutter = [this] { ++shutters; };
        // No real tap is installed. Attempts are counted, and tests call handleTap() or the mouse
        // methods themselves.
        environment.makeTap = [this](std::function<void(const MouseTap::Event&)>) -> std::unique_ptr<MouseTap> {
            ++tapsMade;
            return nullptr;
        };
        environment.savedAreas = savedAreas;
        // Calls the prompt member at the moment of the question, so a test can assign s.prompt
        // after construction and change it between saves.
        environment.askName = [this](const Rect& rect, const QString& suggested) { return prompt(rect, suggested); };
        controller = std::make_unique<SelectionController>(purpose, windowMode, std::move(options), environment);
        // The lambda captures nothing and gets its objects as parameters. A coroutine keeps its
        // parameters in its frame, while captures would be gone with the temporary lambda at the
        // end of this statement.
        task = [](SelectionController& c, std::optional<std::optional<SelectionOutcome>>& out) -> QCoro::Task<> {
            out = co_await c.run();
        }(*controller, answer);
    }

    SelectionController& c() { return *controller; }
    bool ended() { return answer.has_value(); }
    // Waits for the answer and takes off the outer optional. A time-out also returns nullopt, like
    // a cancelled selection, but it has already failed the expectation.
    std::optional<SelectionOutcome> outcome()
    {
        EXPECT_TRUE(waitUntil([this] { return answer.has_value(); }));
        return answer.value_or(std::nullopt);
    }
    void drag(Point from, Point to)
    {
        c().mouseDown(from, 1);
        c().mouseDragged(to);
        // The release names the left screen when it ends there and no screen otherwise, so tests
        // that need the right screen call mouseUp() themselves.
        c().mouseUp(to, leftScreen.contains(to) ? std::optional(leftScreen) : std::nullopt);
    }

    int shutters = 0;
    int tapsMade = 0;
    std::function<std::optional<QString>(const Rect&, const QString&)> prompt = [](const Rect&, const QString&) {
        return std::optional<QString>();
    };
    std::unique_ptr<SelectionController> controller;
    // Two levels: the outer optional is empty while the selection is open, the inner one is empty
    // when it ended without a result.
    std::optional<std::optional<SelectionOutcome>> answer;
    // Declared last and so destroyed first, before the answer and the controller that its
    // coroutine refers to.
    QCoro::Task<> task;
};

// Passes the area as the remembered one, which lets a test start in the adjusting phase without a
// drag.
OverlayOptions withInitialArea(Rect area)
{
    OverlayOptions options;
    options.initialArea = area;
    return options;
}

} // namespace

TEST(SelectionOutcome, StillOnlyForCapturesMadeAtOnce)
{
    const Rect r(0, 0, 10, 10);
    // A picked window depends on the purpose and is still only for a screenshot. A recording is
    // not still under either purpose here, and a toolbar action goes by the action alone:
    // fullscreen is still even when the purpose is recording.
    const struct {
        SelectionOutcome outcome;
        Purpose purpose;
        bool still;
    } cases[] = {
        {SelectionOutcome::area(r), Purpose::screenshot, true},
        {SelectionOutcome::picked(editor), Purpose::screenshot, true},
        {SelectionOutcome::picked(editor), Purpose::text, false},
        {SelectionOutcome::picked(editor), Purpose::scrolling, false},
        {SelectionOutcome::record(r, true), Purpose::screenshot, false},
        {SelectionOutcome::record(r, false), Purpose::allInOne, false},
        {SelectionOutcome::allInOne(AllInOneAction::fullscreen, r), Purpose::recording, true},
        {SelectionOutcome::allInOne(AllInOneAction::timer, r), Purpose::allInOne, false},
        {SelectionOutcome::allInOne(AllInOneAction::text, r), Purpose::screenshot, false},
        {SelectionOutcome::allInOne(AllInOneAction::recording, r), Purpose::allInOne, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.outcome.isStill(c.purpose), c.still) << int(c.outcome.kind) << " " << int(c.purpose);
}

TEST(SelectionController, InitialAreaIsAdoptedOnlyWhenLargerThanFourOnAScreenAndForItsPurposes)
{
    // Both sides have to exceed 4, so 4 by 100 is refused and 4.5 by 4.5 taken. The area at -500
    // touches neither screen, while the one at 2000 is on the right screen, so any screen will do.
    // Text and scrolling ignore a remembered area that would otherwise fit.
    const struct {
        Rect area;
        Purpose purpose;
        bool adopted;
    } cases[] = {
        {Rect(10, 10, 4, 100), Purpose::screenshot, false},
        {Rect(10, 10, 100, 4), Purpose::screenshot, false},
        {Rect(10, 10, 4.5, 4.5), Purpose::screenshot, true},
        {Rect(-500, -500, 100, 100), Purpose::screenshot, false},
        {Rect(10, 10, 100, 100), Purpose::text, false},
        {Rect(10, 10, 100, 100), Purpose::scrolling, false},
        {Rect(10, 10, 100, 100), Purpose::recording, true},
        {Rect(2000, 10, 100, 100), Purpose::allInOne, true},
    };
    for (const auto& c : cases) {
        Selection s(c.purpose, false, withInitialArea(c.area));
        EXPECT_EQ(s.c().phase() == Phase::adjusting, c.adopted) << c.area.origin.x << " " << int(c.purpose);
        EXPECT_EQ(s.c().selection() == std::optional(c.area), c.adopted);
        // With an adopted area the windows take the pointer from the start: no tap.
        EXPECT_EQ(s.tapsMade, c.adopted ? 0 : 1);
        s.c().finish(std::nullopt);
    }
}

// Remembered under another screen layout or scale, an area that reaches past its screen comes back
// pulled onto the screen that holds most of it, and cut to that screen's size.
TEST(SelectionController, ARememberedAreaComesBackWhollyOnItsScreen)
{
    // An area is moved before it is cut. With y 800 and height 500 its top would be at 1300, so it
    // comes down to 1080 - 500 = 580 at full size. The one at 3600 moves to 3840 - 400 = 3440 and
    // up to y 0. Only 2000 by 1300 exceeds 1920 by 1080 and loses size, which leaves the whole
    // screen.
    const struct {
        const char* kind;
        Purpose purpose;
        bool saved;
        Rect remembered;
        Rect placed;
    } cases[] = {
        {"last area, above its screen", Purpose::screenshot, false, Rect(100, 800, 600, 500), Rect(100, 580, 600, 500)},
        {"last area of all-in-one, past a corner", Purpose::allInOne, false, Rect(3600, -100, 400, 300),
         Rect(3440, 0, 400, 300)},
        {"last recording area, above its screen", Purpose::recording, false, Rect(100, 800, 600, 500),
         Rect(100, 580, 600, 500)},
        {"last recording area, larger than its screen", Purpose::recording, false, Rect(-100, -100, 2000, 1300),
         leftScreen},
        {"saved area, larger than its screen", Purpose::screenshot, true, Rect(-100, -100, 2000, 1300), leftScreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Selection s(c.purpose, false, c.saved ? OverlayOptions{} : withInitialArea(c.remembered));
        // A saved area comes in through the menu after the start and a remembered one through the
        // options, and both must be placed alike.
        if (c.saved)
            s.c().model().areaMenu.select(SavedArea{QUuid::createUuid(), QStringLiteral("Old"), c.remembered});
        EXPECT_EQ(s.c().phase(), Phase::adjusting);
        EXPECT_EQ(s.c().selection(), c.placed);
        s.c().finish(std::nullopt);
    }
}

TEST(SelectionController, ReleasedDragEndsByPurposeAndSize)
{
    {
        Selection s(Purpose::screenshot);
        // The size is judged before rounding: 4 by 4 is enough. The edges then go outwards, 100.5
        // down to 100 and 104.5 up to 105, which gives 5 by 5.
        s.drag({100.5, 100.5}, {104.5, 104.5});
        EXPECT_EQ(s.outcome(), SelectionOutcome::area(Rect(100, 100, 5, 5))) << "4 × 4 made integral";
        EXPECT_EQ(s.shutters, 1);
    }
    {
        Selection s(Purpose::screenshot);
        // 3.9 wide is a click, not an area. Rounding outwards first would make it 4 wide and let
        // it through, so the order of the two steps matters.
        s.drag({100, 100}, {103.9, 200});
        EXPECT_FALSE(s.ended());
        EXPECT_EQ(s.c().phase(), Phase::choosing);
        EXPECT_FALSE(s.c().selection());
        s.c().finish(std::nullopt);
        EXPECT_EQ(s.outcome(), std::nullopt);
        EXPECT_EQ(s.shutters, 0);
    }
    {
        Selection s(Purpose::recording);
        // The same short drag means something else here: the screen passed with the release
        // becomes the selection, and it stays open for adjusting.
        s.drag({100, 100}, {103.9, 200});
        EXPECT_EQ(s.c().phase(), Phase::adjusting) << "a click in a recording selects the screen";
        EXPECT_EQ(s.c().selection(), leftScreen);
        s.c().finish(std::nullopt);
    }
    // These purposes go on to adjusting after a drag. The area is already integral by then: 10.2
    // and 200.5 become 10 and 201, a width of 191, and 10.2 and 300.5 give a height of 291.
    for (const Purpose purpose : {Purpose::recording, Purpose::scrolling, Purpose::allInOne}) {
        Selection s(purpose);
        s.drag({10.2, 10.2}, {200.5, 300.5});
        EXPECT_EQ(s.c().phase(), Phase::adjusting);
        EXPECT_EQ(s.c().selection(), Rect(10, 10, 191, 291));
        EXPECT_FALSE(s.ended());
        s.c().finish(std::nullopt);
    }
}

TEST(SelectionController, ReleasedAreaTakesWholeDevicePixelsOfItsScreen)
{
    // Edges are counted in device pixels from the screen's own corner and rounded outwards. At a
    // scale of 2, 100.25 is pixel 200.5 and goes down to 200, while 250.25 is 500.5 and goes up to
    // 501.
    const struct {
        const char* name;
        Point from, to;
        // In the second case 133.3333332 times 1.5 is 199.9999998 and 466.6666668 times 1.5 is
        // 700.0000002. Plain rounding outwards would give 199 and 701, so an edge within a tiny
        // distance of a pixel edge has to be taken as being on it.
        double scale;
        // The pixel edges expected from the screen's corner: left, bottom, right, top.
        double left, bottom, right, top;
    } cases[] = {
        {"half points are pixels at 2", {150.5, 100.25}, {350.5, 250.25}, 2, 301, 200, 701, 501},
        // The window system reports a pixel edge at 1.5 a rounding error off it.
        {"400 by 300 pixels at 1.5", {1920 + 200.0000001, 133.3333332}, {1920 + 466.6666668, 333.3333334}, 1.5, 300,
         200, 700, 500},
    };
    for (const auto& c : cases) {
        // The left screen has scale 2 and the right one 1.5, so the second case, drawn on the
        // right, also shows that each screen's own scale is used.
        Selection s(Purpose::screenshot, false, {}, {50, 50}, nullptr, {2, 1.5});
        s.c().mouseDown(c.from, 1);
        s.c().mouseDragged(c.to);
        s.c().mouseUp(c.to, std::nullopt);
        const auto outcome = s.outcome();
        ASSERT_TRUE(outcome) << c.name;
        const Rect& r = outcome->rect;
        // Subtracting this screen's corner before scaling matters on the right screen, since its
        // pixels are counted from x 1920.
        const Rect screen = c.from.x < 1920 ? leftScreen : rightScreen;
        EXPECT_NEAR((r.minX() - screen.minX()) * c.scale, c.left, 1e-6) << c.name;
        EXPECT_NEAR((r.minY() - screen.minY()) * c.scale, c.bottom, 1e-6) << c.name;
        EXPECT_NEAR((r.maxX() - screen.minX()) * c.scale, c.right, 1e-6) << c.name;
        EXPECT_NEAR((r.maxY() - screen.minY()) * c.scale, c.top, 1e-6) << c.name;
    }
}

TEST(SelectionController, DrawnRectangleStaysOnTheAnchorsScreen)
{
    Selection s(Purpose::allInOne);
    s.c().mouseDown({1800, 500}, 1);
    // The pointer is on the right screen, but the rectangle ends at x 1920, so 1800..2100 is cut
    // to a width of 120.
    s.c().mouseDragged({2100, 600});
    EXPECT_EQ(s.c().selection(), Rect(1800, 500, 120, 100));
    // The pointer is below the screen, so the lower edge stops at y 0 and the height is the
    // anchor's 500.
    s.c().mouseDragged({1700, -50});
    EXPECT_EQ(s.c().selection(), Rect(1700, 0, 100, 500));
    s.c().mouseUp({1700, -50}, std::nullopt);

    // This press is away from the area just drawn and its handles, so it begins a new rectangle
    // with a new anchor.
    s.c().mouseDown({-100, 500}, 1);
    s.c().mouseDragged({50, 600});
    EXPECT_EQ(s.c().selection(), Rect(-100, 500, 150, 100)) << "an anchor on no screen is not clipped";
    s.c().finish(std::nullopt);
}

TEST(SelectionController, ShiftSquaresOnTheLongerSide)
{
    // The longer side sets the size and each direction keeps its sign: (10, -30) gives a side of
    // 30, going right and down. From (5, 5) to (45, 15) the sides are 40 and 10, so the square is
    // 40.
    const struct {
        Point anchor, pointer;
        Rect expected;
    } cases[] = {
        {{0, 0}, {10, -30}, Rect(0, -30, 30, 30)},
        {{0, 0}, {-20, 20}, Rect(-20, 0, 20, 20)},
        {{5, 5}, {45, 15}, Rect(5, 5, 40, 40)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelectionGeometry::drawn(c.anchor, c.pointer, true), c.expected);

    Selection s(Purpose::allInOne);
    // Shift is held before the press, so the rule must apply from the first drag on: offsets of 10
    // and -30 give a square of 30 below the anchor.
    s.c().setShiftHeld(true);
    s.c().mouseDown({500, 500}, 1);
    s.c().mouseDragged({510, 470});
    EXPECT_EQ(s.c().selection(), Rect(500, 470, 30, 30));
    s.c().finish(std::nullopt);
}

TEST(SelectionController, HeldSpaceMovesTheRectangleBeingDrawn)
{
    Selection s(Purpose::allInOne);
    s.c().mouseDown({100, 100}, 1);
    s.c().mouseDragged({200, 150});
    // The arguments are the key, Shift, Option, whether it is an auto-repeat, and the screen for
    // keys that act on one. Key 49 is Space throughout these tests.
    s.c().keyDown(49, false, false, false, leftScreen);
    EXPECT_FALSE(s.c().windowMode()) << "Space while drawing never toggles";
    // The pointer moved by (60, 20), so the anchor goes from (100, 100) to (160, 120) and the size
    // stays 100 by 50.
    s.c().mouseDragged({260, 170});
    EXPECT_EQ(s.c().selection(), Rect(160, 120, 100, 50));
    s.c().setSpaceHeld(false);
    // The size is now measured from the moved anchor: 300 - 160 = 140 and 200 - 120 = 80. With the
    // old anchor it would be 200 by 100.
    s.c().mouseDragged({300, 200});
    EXPECT_EQ(s.c().selection(), Rect(160, 120, 140, 80)) << "resizes again from the moved anchor";
    s.c().finish(std::nullopt);
}

TEST(SelectionController, HandleHitTestPrefersCornersThenEdgesThenInside)
{
    // A handle reaches 8 points to either side of its edge: y 208 still hits the top edge at 200,
    // y 209 does not, nor does x 91.9 for the left edge at 100.
    const Rect r(100, 100, 200, 100);
    // Only 10 wide, so x 105 is within reach of both sides and the left one wins, in the corners
    // too. In the low rectangle the top edge wins over the bottom in the same way. Neither point
    // counts as inside.
    const Rect narrow(100, 100, 10, 100);
    const Rect low(100, 100, 200, 10);
    const struct {
        Rect selection;
        Point p;
        std::optional<Handle> expected;
    } cases[] = {
        {r, {95, 205}, Handle::nw},    {r, {305, 205}, Handle::ne},   {r, {100, 100}, Handle::sw},
        {r, {300, 92}, Handle::se},    {r, {200, 208}, Handle::n},    {r, {200, 100}, Handle::s},
        {r, {92, 150}, Handle::w},     {r, {308, 150}, Handle::e},    {r, {200, 150}, Handle::move},
        {r, {200, 209}, std::nullopt}, {r, {91.9, 150}, std::nullopt}, {narrow, {105, 150}, Handle::w},
        {low, {200, 105}, Handle::n},  {narrow, {105, 200}, Handle::nw},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelectionGeometry::handleAt(c.selection, c.p), c.expected) << c.p.x << "," << c.p.y;
    // Without a selection there is nothing to grab, not even at the origin, so an unset rectangle
    // is not treated as one at zero.
    EXPECT_EQ(SelectionGeometry::handleAt(std::nullopt, {0, 0}), std::nullopt);
}

TEST(SelectionController, HandlesMoveTheirEdgesAndTurnTheRectangleOver)
{
    const Rect r(100, 100, 30, 40);
    // Moving the right edge from 130 by -50 puts it at 80, left of the fixed edge at 100, so the
    // result is 80..100 with a positive width. The left edge moved by 30 meets the right one at
    // 130 and leaves a width of 0, which is kept rather than refused.
    const struct {
        Handle handle;
        Point delta;
        Rect expected;
    } cases[] = {
        {Handle::move, {5, -5}, Rect(105, 95, 30, 40)},
        {Handle::e, {-50, 0}, Rect(80, 100, 20, 40)},
        {Handle::n, {0, 10}, Rect(100, 100, 30, 50)},
        {Handle::sw, {10, 10}, Rect(110, 110, 20, 30)},
        {Handle::w, {30, 0}, Rect(130, 100, 0, 40)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelectionGeometry::adjust(r, c.handle, c.delta), c.expected) << int(c.handle);

    // A handle drag is computed from where it started; its release makes the selection integral.
    Selection s(Purpose::allInOne, false, withInitialArea(Rect(100, 100, 200, 100)));
    s.c().mouseDown({300, 150}, 1);
    EXPECT_EQ(s.c().activeHandle(), Handle::e);
    s.c().mouseDragged({310.5, 150});
    // Two drags show that offsets do not add up: 320.5 - 300 widens the area by 20.5 to 220.5,
    // while summing 10.5 and 20.5 would give 231.
    s.c().mouseDragged({320.5, 150});
    EXPECT_EQ(s.c().selection(), Rect(100, 100, 220.5, 100));
    // The release rounds the right edge from 320.5 up to 321, so the width becomes 221.
    s.c().mouseUp({320.5, 150}, leftScreen);
    EXPECT_EQ(s.c().selection(), Rect(100, 100, 221, 100));
    EXPECT_EQ(s.c().phase(), Phase::adjusting);
    s.c().finish(std::nullopt);
}

TEST(SelectionController, ThePointerShowsWhatAPressWillDo)
{
    Selection s(Purpose::allInOne, false, withInitialArea(Rect(100, 100, 200, 100)));
    // The area covers 100..300 by 100..200. Points 5 outside an edge still belong to it, inside
    // gives the open hand, and corners show the same cross as the empty space.
    const struct {
        Point p;
        Qt::CursorShape shape;
    } adjusting[] = {
        {{200, 150}, Qt::OpenHandCursor}, {{200, 205}, Qt::SizeVerCursor}, {{200, 95}, Qt::SizeVerCursor},
        {{95, 150}, Qt::SizeHorCursor},   {{305, 150}, Qt::SizeHorCursor}, {{100, 200}, Qt::CrossCursor},
        {{300, 100}, Qt::CrossCursor},    {{600, 600}, Qt::CrossCursor},
    };
    for (const auto& c : adjusting) {
        // The cursor follows the position last set, so setMouse() has to come before
        // currentCursor() is read.
        s.c().setMouse(c.p);
        EXPECT_EQ(s.c().currentCursor().shape(), c.shape) << c.p.x << "," << c.p.y;
    }

    s.c().mouseDown({200, 150}, 1);
    s.c().mouseDragged({260, 150});
    EXPECT_EQ(s.c().currentCursor().shape(), Qt::ClosedHandCursor) << "moving the area";
    // The move by 60 leaves the area at 160..360, so the next press at x 360 takes hold of its
    // right edge.
    s.c().mouseUp({260, 150}, leftScreen);
    s.c().mouseDown({360, 150}, 1);
    s.c().mouseDragged({300, 120});
    EXPECT_EQ(s.c().currentCursor().shape(), Qt::CrossCursor) << "dragging an edge, over the area";
    s.c().mouseUp({300, 120}, leftScreen);

    // Space while adjusting switches to window mode and drops the area, hence the phase checked
    // next. The second press goes back to drawing areas.
    s.c().keyDown(49, false, false, false, leftScreen);
    ASSERT_EQ(s.c().phase(), Phase::choosing);
    EXPECT_EQ(s.c().currentCursor(), Cursors::camera()) << "window mode while choosing";
    s.c().keyDown(49, false, false, false, leftScreen);
    EXPECT_EQ(s.c().currentCursor().shape(), Qt::CrossCursor) << "choosing an area";
    s.c().mouseDown({500, 500}, 1);
    s.c().mouseDragged({550, 560});
    EXPECT_EQ(s.c().currentCursor().shape(), Qt::CrossCursor) << "drawing";
    s.c().finish(std::nullopt);
}

TEST(SelectionController, ClicksWhileAdjusting)
{
    // Starts from an adopted area, so the first press already meets the adjusting phase.
    const Rect area(100, 100, 400, 300);
    {
        Selection s(Purpose::screenshot, false, withInitialArea(area));
        // A double click inside confirms on the press, without waiting for a release. The answer
        // is the toolbar's area action even though the purpose is a screenshot.
        s.c().mouseDown({300, 250}, 2);
        EXPECT_EQ(s.outcome(), SelectionOutcome::allInOne(AllInOneAction::area, area));
        EXPECT_EQ(s.shutters, 1);
    }
    {
        Selection s(Purpose::screenshot, false, withInitialArea(area));
        // A click count of 3 is an ordinary press that takes hold of the area. Only a count of
        // exactly 2 confirms, so the end of a fast series of clicks does not.
        s.c().mouseDown({300, 250}, 3);
        EXPECT_EQ(s.c().activeHandle(), Handle::move);
        s.c().mouseUp({300, 250}, leftScreen);
        // The point is 5 left of the area's edge at 100, within a handle's reach but not inside,
        // so the double click must not confirm.
        s.c().mouseDown({95, 250}, 2);
        EXPECT_EQ(s.c().activeHandle(), Handle::w) << "a double click just outside an edge grabs it";
        EXPECT_FALSE(s.ended());
        s.c().finish(std::nullopt);
    }
}

TEST(SelectionController, WindowModePicksTheWindowUnderThePointer)
{
    // The same click is answered by purpose: screenshot and text get the window itself, all-in-one
    // gets its frame as an area. Recording, further down, does not end but goes on to adjusting.
    const struct {
        Purpose purpose;
        std::optional<SelectionOutcome> expected;
    } cases[] = {
        {Purpose::screenshot, SelectionOutcome::picked(editor)},
        {Purpose::text, SelectionOutcome::picked(editor)},
        {Purpose::allInOne, SelectionOutcome::allInOne(AllInOneAction::area, editor.frame)},
    };
    for (const auto& c : cases) {
        Selection s(c.purpose, true);
        s.c().setMouse({300, 300});
        // The hovered window is looked up for the position set before, so this has to follow
        // setMouse() and come before the press.
        s.c().updateHover();
        EXPECT_EQ(s.c().hovered(), editor);
        s.c().mouseDown({300, 300}, 1);
        // The press alone changes nothing; the window is taken on release.
        EXPECT_EQ(s.c().phase(), Phase::choosing);
        s.c().mouseUp({300, 300}, leftScreen);
        EXPECT_EQ(s.outcome(), c.expected);
    }
    {
        Selection s(Purpose::recording, true);
        s.c().setMouse({300, 300});
        s.c().updateHover();
        s.c().mouseDown({300, 300}, 1);
        s.c().mouseUp({300, 300}, leftScreen);
        // For a recording the window only supplies a starting area. Window mode is turned off, so
        // the frame can then be adjusted like a drawn one.
        EXPECT_EQ(s.c().selection(), editor.frame);
        EXPECT_FALSE(s.c().windowMode());
        EXPECT_EQ(s.c().phase(), Phase::adjusting);
        s.c().finish(std::nullopt);
    }
    {
        Selection s(Purpose::screenshot, true);
        s.c().setMouse({1000, 900});
        s.c().updateHover();
        s.c().mouseDown({1000, 900}, 1);
        s.c().mouseUp({1000, 900}, leftScreen);
        EXPECT_FALSE(s.ended()) << "a click beside every window goes back to choosing";
        EXPECT_EQ(s.c().phase(), Phase::choosing);
        s.c().finish(std::nullopt);
    }
}

TEST(SelectionController, ReturnConfirmsByPurposeAndOptionMattersOnlyForRecording)
{
    const Rect area(100, 100, 400, 300);
    // Option ends up as the flag in a recording's outcome and changes nothing else. The shutter
    // sounds for the captures made here at once and stays silent for a recording, which has only
    // been set up.
    const struct {
        Purpose purpose;
        bool option;
        SelectionOutcome expected;
        int shutters;
    } cases[] = {
        {Purpose::screenshot, false, SelectionOutcome::allInOne(AllInOneAction::area, area), 1},
        {Purpose::screenshot, true, SelectionOutcome::allInOne(AllInOneAction::area, area), 1},
        {Purpose::recording, false, SelectionOutcome::record(area, false), 0},
        {Purpose::recording, true, SelectionOutcome::record(area, true), 0},
        {Purpose::allInOne, true, SelectionOutcome::allInOne(AllInOneAction::area, area), 1},
    };
    for (const auto& c : cases) {
        Selection s(c.purpose, false, withInitialArea(area));
        s.c().keyDown(36, false, c.option, false, leftScreen);
        EXPECT_EQ(s.outcome(), c.expected) << int(c.purpose);
        EXPECT_EQ(s.shutters, c.shutters);
    }
    {
        Selection s(Purpose::screenshot);
        // 76 is a second key that acts as Return. A screenshot in the choosing phase has no area
        // to confirm yet, so the selection stays open.
        s.c().keyDown(76, false, false, false, leftScreen);
        EXPECT_FALSE(s.ended()) << "Return outside adjusting does nothing";
        s.c().finish(std::nullopt);
    }
    {
        Selection s(Purpose::recording);
        // For a recording with nothing selected, Return takes the screen given with the key, here
        // the right one although the pointer is on the left. It takes another confirmation to
        // start.
        s.c().keyDown(36, false, false, false, rightScreen);
        EXPECT_EQ(s.c().selection(), rightScreen);
        EXPECT_EQ(s.c().phase(), Phase::adjusting);
        s.c().finish(std::nullopt);
    }
}

TEST(SelectionController, AnAreaDraggedFlatIsNeverRecorded)
{
    Selection s(Purpose::recording, false, withInitialArea(Rect(100, 100, 400, 300)));
    s.c().mouseDown({500, 250}, 1);
    // The right edge goes from 500 to 50, past the left edge at 100, which leaves 50..100.
    s.c().mouseDragged({50, 250});
    EXPECT_EQ(s.c().selection(), Rect(50, 100, 50, 300)) << "dragged past its opposite edge, the area turns over";
    // Back at x 100 the two edges meet. The flat area stays selected after the release, so
    // starting a recording has to check for it.
    s.c().mouseDragged({100, 250});
    s.c().mouseUp({100, 250}, leftScreen);
    ASSERT_TRUE(s.c().selection());
    EXPECT_EQ(s.c().selection()->width(), 0);
    EXPECT_TRUE(s.c().model().rect().isEmpty());

    s.c().keyDown(36, false, false, false, leftScreen);
    // The toolbar's way to start a recording does not pass through keyDown(), so it is tried
    // separately.
    s.c().model().record(true);
    EXPECT_FALSE(s.ended()) << "neither Return nor a record row starts an empty area";
    s.c().finish(std::nullopt);
}

TEST(SelectionController, SpaceTogglesWindowModeOncePerPress)
{
    Selection s(Purpose::screenshot, false, withInitialArea(Rect(100, 100, 400, 300)));
    s.c().keyDown(49, false, false, false, leftScreen);
    EXPECT_TRUE(s.c().windowMode());
    // The area is gone for good: the press that leaves window mode below does not bring it back.
    EXPECT_FALSE(s.c().selection()) << "switching window mode on drops the rectangle";
    EXPECT_EQ(s.c().phase(), Phase::choosing);
    // The fourth argument marks an auto-repeat. Without that check a held Space would switch back
    // and forth.
    s.c().keyDown(49, false, false, true, leftScreen);
    EXPECT_TRUE(s.c().windowMode()) << "auto-repeat does not toggle";
    s.c().keyDown(49, false, false, false, leftScreen);
    EXPECT_FALSE(s.c().windowMode());
    s.c().finish(std::nullopt);
}

TEST(SelectionController, ArrowsNudgeOnlyWhileAdjusting)
{
    Selection s(Purpose::allInOne);
    // With no area there is nothing to move, and the key must not create one.
    s.c().keyDown(123, false, false, false, leftScreen);
    EXPECT_FALSE(s.c().selection());
    s.drag({100, 100}, {200, 200});
    // The steps add up, each starting where the one before ended: 1 point left, 1 up, then 10
    // right and 10 down with Shift.
    const struct {
        quint32 key;
        bool shift;
        Point origin;
    } steps[] = {{123, false, {99, 100}}, {126, false, {99, 101}}, {124, true, {109, 101}}, {125, true, {109, 91}}};
    for (const auto& step : steps) {
        // Option is passed as held in every step to show that it does not change the distance.
        s.c().keyDown(step.key, step.shift, true, false, leftScreen);
        EXPECT_EQ(s.c().selection()->origin, step.origin) << step.key;
    }
    s.c().finish(std::nullopt);
}

TEST(SelectionController, FinishActsOnceAndRightClickOnTheTapCancels)
{
    Selection s(Purpose::screenshot);
    // The event is handed over directly since no tap exists in these tests. A right press ends the
    // selection without a result.
    s.c().handleTap(MouseTap::Event{MouseTap::Event::Type::rightDown, {}, 0});
    EXPECT_EQ(s.outcome(), std::nullopt);
    // A late call with a real area must neither replace the answer nor sound the shutter, because
    // run() has already returned.
    s.c().finish(SelectionOutcome::area(Rect(0, 0, 10, 10)));
    EXPECT_EQ(s.outcome(), std::nullopt) << "the first result stands";
    EXPECT_EQ(s.shutters, 0);
    // The overlays are released when the selection ends, so pointers to them must not be kept
    // beyond that.
    EXPECT_TRUE(s.c().overlays().empty());
}

TEST(SelectionController, ModelCallbacks)
{
    {
        Selection s(Purpose::recording, false, withInitialArea(Rect(0, 0, 300, 200)));
        AllInOneModel& model = s.c().model();
        EXPECT_EQ(model.rect(), Rect(0, 0, 300, 200));
        // Below 4 on one side the new size is refused as a whole, the good height of 100 included.
        // Exactly 4 by 4 is accepted.
        model.resize(Size{3.9, 100});
        EXPECT_EQ(model.rect(), Rect(0, 0, 300, 200));
        model.resize(Size{4, 4});
        // With y up, keeping the top at 200 means that the origin moves: 200 - 4 = 196.
        EXPECT_EQ(model.rect(), Rect(0, 196, 4, 4)) << "the top-left corner stays";
        model.resize(Size{300, 200});
        // No aspect means any shape, so the area stays as it is.
        model.setAspect(std::nullopt);
        EXPECT_EQ(model.rect(), Rect(0, 0, 300, 200));
        // The largest square inside 300 by 200 is 200 by 200. It keeps the centre at x 150 and so
        // starts at 50.
        model.setAspect(1);
        EXPECT_EQ(model.rect(), Rect(50, 0, 200, 200));
        // The top stays at 200, which gives (50, 100) with 100 by 100. An aspect of 2 then keeps
        // the width, halves the height to 50 and, about the centre at y 150, starts at 125.
        model.resize(Size{100, 100});
        model.setAspect(2);
        EXPECT_EQ(model.rect(), Rect(50, 125, 100, 50));
        model.record(true);
        EXPECT_EQ(s.outcome(), SelectionOutcome::record(Rect(50, 125, 100, 50), true));
    }
    {
        Selection s(Purpose::screenshot, false, {}, Point{2500, 500});
        // The timer acts on an area and is ignored without one. Fullscreen needs none and takes
        // the screen under the pointer, x 2500 being on the right.
        s.c().model().perform(AllInOneAction::timer);
        EXPECT_FALSE(s.ended()) << "timer needs a selection";
        s.c().model().perform(AllInOneAction::fullscreen);
        EXPECT_EQ(s.outcome(), SelectionOutcome::allInOne(AllInOneAction::fullscreen, rightScreen));
        EXPECT_EQ(s.shutters, 1);
    }
    {
        // With a selection, its centre picks the screen even when the pointer is elsewhere.
        Selection s(Purpose::allInOne, false, withInitialArea(Rect(100, 100, 300, 300)), Point{2500, 500});
        s.c().model().perform(AllInOneAction::fullscreen);
        EXPECT_EQ(s.outcome(), SelectionOutcome::allInOne(AllInOneAction::fullscreen, leftScreen));
    }
    {
        Selection s(Purpose::allInOne, false, withInitialArea(Rect(100, 100, 300, 300)));
        s.c().model().perform(AllInOneAction::timer);
        EXPECT_EQ(s.outcome(), SelectionOutcome::allInOne(AllInOneAction::timer, Rect(100, 100, 300, 300)));
        // The timer ends the selection but captures later, so no shutter sounds now.
        EXPECT_EQ(s.shutters, 0);
    }
    {
        Selection s(Purpose::allInOne, false, withInitialArea(Rect(100, 100, 300, 300)));
        // This action does not end the selection. It drops the area and waits for a window to be
        // clicked, and the result is that window's frame.
        s.c().model().perform(AllInOneAction::window);
        EXPECT_TRUE(s.c().windowMode());
        EXPECT_FALSE(s.c().selection());
        s.c().setMouse({300, 300});
        s.c().updateHover();
        s.c().mouseDown({300, 300}, 1);
        s.c().mouseUp({300, 300}, leftScreen);
        EXPECT_EQ(s.outcome(), SelectionOutcome::allInOne(AllInOneAction::area, editor.frame));
    }
}

TEST(SelectionController, AToolbarSizeKeepsTheTopLeftCornerOnlyWhileItFitsOnTheScreen)
{
    // (50, 50)–(1680, 1070) of the left screen as the pointer sees it, y down.
    const Rect dragged(50, 10, 1630, 1020);
    // The same area one screen to the right, to show that the limits are those of the screen the
    // area is on and not of the primary.
    const Rect onRight = dragged.offsetBy(1920, 0);
    // The area's top is at 10 + 1020 = 1030, so a height of 600 starts at 430. At 1900 wide it
    // would end at 1950, so it moves left by 30 to 20 while its top stays, 1030 - 700 = 330. For
    // 1920 by 1080 neither edge can stay, and 2500 by 1200 is cut first.
    const struct {
        const char* what;
        Rect area;
        Size size;
        Rect expected;
    } cases[] = {
        {"a size that fits keeps the top-left corner", dragged, Size{800, 600}, Rect(50, 430, 800, 600)},
        {"the screen's own size is the whole screen", dragged, Size{1920, 1080}, leftScreen},
        {"past the right edge only: moved left, the top kept", dragged, Size{1900, 700}, Rect(20, 330, 1900, 700)},
        {"larger than the screen: cut to it", dragged, Size{2500, 1200}, leftScreen},
        {"on the right screen it stays there", onRight, Size{1920, 1080}, rightScreen},
    };
    for (const auto& c : cases) {
        Selection s(Purpose::recording, false, withInitialArea(c.area));
        s.c().model().resize(c.size);
        EXPECT_EQ(s.c().model().rect(), c.expected) << c.what;
        s.c().finish(std::nullopt);
    }
}

TEST(SelectionController, SavedAreasAndPresets)
{
    Selection s(Purpose::screenshot, true);
    const SavedArea offScreen{QUuid::createUuid(), QStringLiteral("Far"), Rect(9000, 9000, 100, 100)};
    // Of its 100 points 20 are on the left screen and 80 on the right, so it can be selected and
    // is moved right to begin at 1920.
    const SavedArea straddling{QUuid::createUuid(), QStringLiteral("Edge"), Rect(1900, 100, 100, 100)};
    AreaMenuActions& menu = s.c().model().areaMenu;
    EXPECT_FALSE(menu.canSelect(offScreen));
    EXPECT_TRUE(menu.canSelect(straddling));
    // Selecting an area that touches no screen has no effect at all: even window mode stays on.
    // The next selection turns it off and starts adjusting.
    menu.select(offScreen);
    EXPECT_TRUE(s.c().windowMode());
    menu.select(straddling);
    EXPECT_FALSE(s.c().windowMode());
    EXPECT_EQ(s.c().phase(), Phase::adjusting);
    EXPECT_EQ(s.c().selection(), Rect(1920, 100, 100, 100)) << "placed on the screen holding most of it";
    // Centred on (1970, 150), 640 by 480 would start at (1650, -90). It is then moved onto the
    // right screen, to x 1920 and y 0.
    menu.apply(AreaPreset::size(640, 480));
    EXPECT_EQ(s.c().selection(), Rect(1920, 0, 640, 480)) << "centred, then kept on the selection's screen";
    menu.cancel();
    EXPECT_EQ(s.outcome(), std::nullopt);
}

TEST(SelectionController, SaveAreaAsksForANameAndStoresTheWholeRectangle)
{
    QTemporaryDir dir;
    platform::Defaults defaults(dir.filePath("defaults.json"));
    // Declared before the selection, which keeps a pointer to it, so it is destroyed after the
    // selection.
    SavedAreasStore store(defaults);
    // The names follow the interface language, as the suggestion does.
    const QString prefix = L("Area");
    // With 1, 2 and 4 taken the first free number is 3. Counting the areas and adding one would
    // suggest 4, which is in use.
    for (const char* number : {" 4", " 2", " 1"})
        store.add(prefix + QLatin1String(number), Rect(0, 0, 10, 10));
    Selection s(Purpose::screenshot, false, withInitialArea(Rect(100.2, 100.5, 4.6, 50)), {50, 50}, &store);
    std::optional<QString> suggested;
    s.prompt = [&](const Rect& rect, const QString& suggestion) {
        suggested = suggestion;
        // The prompt is already given the integral rectangle: 100.2..104.8 becomes 100..105 and
        // 100.5..150.5 becomes 100..151.
        EXPECT_EQ(rect, Rect(100, 100, 5, 51));
        return std::optional<QString>("");
    };
    s.c().model().areaMenu.save();
    EXPECT_EQ(suggested, prefix + " 3");
    ASSERT_EQ(store.list().areas().size(), 4u);
    // The new area is at the front of the list. An empty answer means the suggested name, unlike
    // nullopt, which means that the prompt was cancelled.
    EXPECT_EQ(store.list().areas()[0].name, prefix + " 3") << "an empty answer takes the suggestion";
    EXPECT_EQ(store.list().areas()[0].rect, Rect(100, 100, 5, 51));

    s.prompt = [](const Rect&, const QString&) { return std::optional<QString>(); };
    s.c().model().areaMenu.save();
    EXPECT_EQ(store.list().areas().size(), 4u) << "cancelled";

    // The selection ends while the prompt is open: nothing is saved.
    s.prompt = [&](const Rect&, const QString&) {
        s.c().model().areaMenu.cancel();
        return std::optional<QString>("Late");
    };
    // The prompt ends the selection and then still returns a name, so the state has to be checked
    // again after the prompt and not only before it.
    s.c().model().areaMenu.save();
    EXPECT_EQ(store.list().areas().size(), 4u);
    EXPECT_EQ(s.outcome(), std::nullopt);
}

TEST(SelectionController, AnAreaJustSavedIsTheCheckedOneAtEveryScale)
{
    // The bottom edge at 100 + 1 / scale is one device pixel above point 100: pixel 201 at a scale
    // of 2 and 151 at 1.5.
    for (const double scale : {2.0, 1.5}) {
        SCOPED_TRACE(scale);
        QTemporaryDir dir;
        platform::Defaults defaults(dir.filePath("defaults.json"));
        SavedAreasStore store(defaults);
        // Edges on device pixels that are not on whole points.
        Selection s(Purpose::screenshot, false, withInitialArea(Rect(100.5, 100 + 1 / scale, 200, 150)), {50, 50},
                    &store, {scale, scale});
        s.prompt = [](const Rect&, const QString&) { return std::optional<QString>("Half"); };
        s.c().model().areaMenu.save();
        ASSERT_EQ(store.list().areas().size(), 1u);
        // The menu is built from the same actions and store after saving, so its check mark
        // compares the current selection with the area as it was stored.
        std::unique_ptr<QMenu> menu(AreaContextMenu::make(s.c().model().areaMenu, store));
        const QList<QAction*> actions = menu->actions();
        // Searched by the start of the text, since the entry may show more than the name.
        const auto saved = std::ranges::find_if(actions, [](QAction* a) { return a->text().startsWith("Half"); });
        ASSERT_NE(saved, actions.end());
        EXPECT_TRUE((*saved)->isChecked()) << "the selection is the area it was saved as";
        s.c().model().areaMenu.cancel();
    }
}

TEST(SelectionController, StartCaptureEndsAScrollingSelectionOnlyOnceThereIsOne)
{
    Selection s(Purpose::scrolling);
    ASSERT_FALSE(s.c().overlays().empty());
    // The toolbar's type depends on the purpose, so the cast is checked before use. The bar
    // belongs to the overlay and may only be used while the selection is open.
    auto* bar = qobject_cast<ScrollStartBar*>(s.c().overlays().front()->toolbar());
    ASSERT_TRUE(bar);
    bar->startButton()->click();
    EXPECT_FALSE(s.ended()) << "nothing selected yet";

    s.drag({100, 100}, {400, 300});
    EXPECT_TRUE(bar->isVisibleTo(s.c().overlays().front()));
    // The same button that did nothing before the drag now ends the selection, so it looks at the
    // area at the time of the click.
    bar->startButton()->click();
    EXPECT_EQ(s.outcome(), SelectionOutcome::allInOne(AllInOneAction::scrolling, Rect(100, 100, 300, 200)));
}
