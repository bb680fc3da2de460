// ctest-labels: gui
#include "Quillmark/Selection/OverlayWindow.h"
#include "Quillmark/Selection/SelectionController.h"
#include "Quillmark/Selection/SelectionView.h"

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

const QColor red(200, 40, 40);

// Screens frozen in red, by default one of 400 × 300, with the selection on them.
struct FrozenScreen {
    explicit FrozenScreen(SelectionPurpose purpose, std::optional<Rect> area, bool magnifier = false,
                          std::vector<Rect> frames = {Rect(0, 0, 400, 300)})
    {
        OverlayOptions options;
        options.freeze = true;
        options.magnifier = magnifier;
        for (const Rect& frame : frames) {
            QImage picture(int(frame.width()), int(frame.height()), QImage::Format_RGB32);
            picture.fill(red);
            options.backdrops.push_back(Backdrop{frame, picture});
        }
        options.initialArea = area;
        SelectionEnvironment environment;
        environment.screens = frames;
        environment.mouse = {100, 250};
        controller = std::make_unique<SelectionController>(purpose, false, options, environment);
        task = controller->run();
    }
    ~FrozenScreen() { controller->finish(std::nullopt); }
    SelectionView& view(std::size_t screen = 0) { return controller->overlays().at(screen)->view(); }
    QImage picture(std::size_t screen = 0) { return view(screen).grab().toImage(); }

    std::unique_ptr<SelectionController> controller;
    QCoro::Task<std::optional<SelectionOutcome>> task;
};

QColor dimmed(const QColor& c, double alpha)
{
    const int a = int(alpha * 255);
    return QColor(c.red() * (255 - a) / 255, c.green() * (255 - a) / 255, c.blue() * (255 - a) / 255);
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 && std::abs(a.blue() - b.blue()) <= 1;
}

} // namespace

TEST(SelectionView, AdjustingDimsAroundTheRectangleWithHandles)
{
    FrozenScreen screen(SelectionPurpose::screenshot, Rect(100, 100, 100, 50));
    const QImage picture = screen.picture();
    // The rectangle spans view rows 150 to 200 (y down) and columns 100 to 200.
    EXPECT_TRUE(near(picture.pixelColor(10, 10), dimmed(red, 0.4))) << picture.pixelColor(10, 10).name().toStdString();
    EXPECT_EQ(picture.pixelColor(150, 175), red);
    EXPECT_EQ(picture.pixelColor(98, 148), QColor(Qt::white)) << "top-left corner bar";
    EXPECT_EQ(picture.pixelColor(150, 201), QColor(Qt::white)) << "bottom edge bar";
    EXPECT_TRUE(near(picture.pixelColor(150, 140), dimmed(red, 0.4))) << "beside the top edge bar";
}

TEST(SelectionView, MovingTheRectangleRepaintsOnlyWhatChanged)
{
    FrozenScreen screen(SelectionPurpose::screenshot, Rect(100, 100, 100, 50));
    screen.controller->mouseDown({150, 125}, 1);
    screen.controller->mouseDragged({155, 125});
    const QRegion repainted = screen.view().lastRedraw();
    // Old rectangle columns 100–200, new 105–205, rows 150–200, edges 4 points either side.
    EXPECT_EQ(repainted.boundingRect(), QRect(96, 146, 113, 58));
    EXPECT_FALSE(repainted.contains(QPoint(150, 175))) << "the inside, clear before and after";
    EXPECT_TRUE(repainted.contains(QPoint(102, 175))) << "dimmed now, clear before";
    EXPECT_TRUE(repainted.contains(QPoint(203, 175))) << "clear now, dimmed before";
    screen.controller->mouseUp({155, 125}, Rect(0, 0, 400, 300));
    const QImage picture = screen.picture();
    EXPECT_TRUE(near(picture.pixelColor(101, 175), dimmed(red, 0.4))) << "left of the new handle bars";
    EXPECT_EQ(picture.pixelColor(203, 175), red);
}

TEST(SelectionView, RecordingDarkensOnlyTheRectangle)
{
    FrozenScreen screen(SelectionPurpose::recording, Rect(100, 100, 100, 50));
    const QImage picture = screen.picture();
    EXPECT_EQ(picture.pixelColor(390, 290), red);
    // Below the record toolbar, which a screen this small pushes over the rectangle.
    EXPECT_TRUE(near(picture.pixelColor(125, 192), dimmed(red, 0.22)));
}

TEST(SelectionView, ChoosingShowsTheMagnifierOfTheFrozenPicture)
{
    FrozenScreen screen(SelectionPurpose::screenshot, std::nullopt, true);
    const QImage picture = screen.picture();
    // The pointer is at the view's (100, 50); the circle is 24 right and 40 below it, 120 wide.
    EXPECT_EQ(picture.pixelColor(180, 150), QColor(Qt::white)) << "the outline of the pixel under the pointer";
    EXPECT_EQ(picture.pixelColor(160, 130), red) << "magnified picture";
    EXPECT_GT(picture.pixelColor(184, 90).green(), 150) << "the circle's outline";

    // Near the right and bottom edges it flips to the pointer's left and above it.
    screen.controller->setMouse({390, 10});
    screen.controller->refresh();
    const QImage flipped = screen.picture();
    EXPECT_EQ(flipped.pixelColor(390 - 144 + 60 - 4, 290 - 144 + 60), QColor(Qt::white));
}

// The pointer's first row on the lower screen is the far edge of the upper one in points; the
// label belongs to the screen whose pixel the pointer is on, and the other leaves it out.
TEST(SelectionView, WhileDraggingOnlyTheScreenUnderThePointerShowsTheSizeLabel)
{
    const struct {
        double pointerY;
        std::size_t labelled;
    } cases[] = {{300, 0}, {299, 0}, {301, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pointer at y " << c.pointerY);
        FrozenScreen screens(SelectionPurpose::screenshot, std::nullopt, false, {Rect(0, 0, 400, 300), Rect(0, 300, 400, 300)});
        screens.controller->mouseDown({100, 50}, 1);
        screens.controller->mouseDragged({200, c.pointerY});
        for (std::size_t screen : {0u, 1u}) {
            const QImage picture = screens.picture(screen);
            // The label's lines start 10 points right of the pointer; the selection's border ends
            // at its x.
            int white = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 205; x < picture.width(); ++x)
                    white += picture.pixelColor(x, y) == QColor(Qt::white);
            EXPECT_EQ(white > 0, screen == c.labelled) << "screen " << screen << " has " << white << " white pixels";
            EXPECT_EQ(screens.view(screen).decorations().marks.intersects(QRect(205, 0, 195, 300)), screen == c.labelled)
                << "screen " << screen << " repaints a label";
        }
    }
}

// Over a window the display server fills with the frozen picture, the first paint of a selection
// that starts over the plain picture is of its marks alone; one that dims it from the start, or a
// window nobody fills, is painted whole.
TEST(SelectionView, OverAFilledWindowTheFirstPaintIsOfTheMarksAlone)
{
    struct Case {
        std::optional<Rect> area;
        bool filled;
        bool whole;
    };
    for (const Case& c : {Case{std::nullopt, true, false}, Case{std::nullopt, false, true},
                          Case{Rect(100, 100, 100, 50), true, true}}) {
        SCOPED_TRACE(testing::Message() << "filled " << c.filled << ", remembered area " << c.area.has_value());
        FrozenScreen screen(SelectionPurpose::screenshot, c.area);
        SelectionView& view = screen.view();
        view.attach(*screen.controller, *screen.controller->backdrop(Rect(0, 0, 400, 300)), c.filled);
        view.redraw();
        EXPECT_EQ(view.lastRedraw() == QRegion(view.rect()), c.whole);
        // The pointer's label, at (100, 250) y up, is view row 50.
        EXPECT_TRUE(view.lastRedraw().contains(QPoint(115, 40)));
        if (c.filled) {
            EXPECT_EQ(view.drawn(), view.lastRedraw());
        }
    }
}

namespace {

// Where two pictures of the same size first differ, or nothing when they are the same.
std::string firstDifference(const QImage& a, const QImage& b)
{
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return {};
}

} // namespace

// The screen shows what each change asked to repaint over what it showed before. Narrowed to one
// point, a rectangle's corner bars reach 14 points past its far edge, over what was its inside
// and never a mark; they are on the screen all the same.
TEST(SelectionView, ARectangleNarrowedToOnePointShowsAllItsHandleBars)
{
    const struct {
        const char* edge;
        std::vector<Point> path;
        QPoint barPastTheFarEdge;
    } cases[] = {
        // The rectangle spans view columns 100 to 300 and rows 50 to 250.
        {"right edge in", {{300, 150}, {260, 150}, {180, 150}, {120, 150}, {101, 150}}, QPoint(87, 48)},
        {"top edge down", {{200, 250}, {200, 210}, {200, 120}, {200, 62}, {200, 51}}, QPoint(98, 262)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edge);
        FrozenScreen screen(SelectionPurpose::screenshot, Rect(100, 50, 200, 200));
        SelectionView& view = screen.view();
        // The view's own pixels: Qt itself repaints what the toolbar, a child, uncovers as it moves.
        const auto paint = [&](QImage& picture, const QRegion& region) {
            view.render(&picture, region.boundingRect().topLeft(), region, {});
        };
        QImage shown(view.size(), QImage::Format_RGB32);
        paint(shown, view.rect());
        const auto replay = [&] { paint(shown, view.lastRedraw()); };
        screen.controller->mouseDown(c.path.front(), 1);
        replay();
        for (const Point p : c.path) {
            screen.controller->mouseDragged(p);
            replay();
        }
        screen.controller->mouseUp(c.path.back(), Rect(0, 0, 400, 300));
        replay();
        ASSERT_TRUE(screen.controller->selection());
        EXPECT_EQ(std::min(screen.controller->selection()->width(), screen.controller->selection()->height()), 1);
        QImage whole(view.size(), QImage::Format_RGB32);
        paint(whole, view.rect());
        EXPECT_EQ(whole.pixelColor(c.barPastTheFarEdge), QColor(Qt::white));
        EXPECT_EQ(firstDifference(shown, whole), "") << "the first pixel the repaints left stale";
    }
}
