// ctest-labels: gui
#include "Platform/CoordinateSpace.h"
#include "Quillmark/Selection/AutoScrollPill.h"
#include "Quillmark/Selection/Capsule.h"
#include "Quillmark/Selection/HoleView.h"
#include "Quillmark/Selection/PausedHint.h"
#include "Quillmark/Selection/ScrollingBar.h"
#include "Quillmark/Selection/ScrollingModel.h"
#include "Quillmark/Selection/ScrollingPanels.h"
#include "Quillmark/Selection/ScrollingPreview.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace pelmot;
using platform::Screen;

namespace {

// A primary screen with 40 points of dock at its bottom and 30 of menu bar at its top, and a
// second screen to its right without either.
const Screen primary{Rect(0, 0, 1920, 1080), Rect(0, 40, 1920, 1010), 1, QStringLiteral("primary")};
// Both screens have their bottom at y 0, but this one is 1024 high against 1080, so its top lies
// 56 points below the primary's. Code that flips y with a screen's own height instead of the
// primary's gives wrong places here.
const Screen second{Rect(1920, 0, 1280, 1024), Rect(1920, 0, 1280, 1024), 1, QStringLiteral("second")};
const std::vector<Screen> screens{primary, second};

// Qt counts y downwards from the primary screen's top and the model counts it upwards from the
// bottom, so the flip needs the primary's height even for a window on the second screen.
Rect qtToModel(const QWidget& window) { return fromQtRect(QRectF(window.geometry()), primary.frame.height()); }

// Windows stand on whole points.
Rect wholePoints(const Rect& frame)
{
    // The rounding is done in Qt's coordinates, where window geometry is integral, and then
    // flipped back. Expected frames go through this before they are compared with qtToModel, since
    // a computed frame may have fractions that a window cannot keep.
    return fromQtRect(QRectF(toQtRect(frame, primary.frame.height()).toRect()), primary.frame.height());
}

} // namespace

TEST(ScrollingPanels, BarAndPreviewStayNearTheAreaAndOnItsScreen)
{
    const Size bar{180, 38};
    // The bar is centred under the area with a gap of 12: an area at y 300 gives 300 - 12 - 38 =
    // 250. It stays below while 8 points remain above the visible frame's bottom, so y 98 gives
    // 48, which is exactly 40 + 8. Otherwise it stands inside, 12 above the area's bottom, so y 40
    // gives 52. Sideways it keeps the same 8 points: centring on 10..130 would put it at -20, so
    // it is moved to 8.
    const struct {
        const char* name;
        Rect area;
        // Only the proportions of the image count, not its size: 1000 by 500 shown 200 wide
        // becomes 100 high, and 100 by 1000 shown 120 wide would be 1200 high and is cut to the
        // area's 400.
        Size image;
        Rect barFrame;
        // The preview stands 8 points right of the area, else 8 points left of it (1500 - 8 - 140
        // = 1352), else inside against the right edge (1910 - 8 - 320 = 1582). Its bottom is level
        // with the area's unless it would meet the bar; then it starts 8 above the bar's top, at
        // 52 + 38 + 8 = 98, and keeps its height.
        std::optional<Rect> previewFrame;
    } cases[] = {
        {"bar below, preview to the right, a short image", Rect(400, 300, 600, 400), Size{1000, 500},
         Rect(610, 250, 180, 38), Rect(1008, 300, 200, 100)},
        {"area on the dock: bar inside, a long image capped at the area's height", Rect(400, 40, 300, 400),
         Size{100, 1000}, Rect(460, 52, 180, 38), Rect(708, 40, 120, 400)},
        {"bar exactly at the margin stays below", Rect(400, 98, 600, 400), Size{600, 300}, Rect(610, 48, 180, 38),
         Rect(1008, 98, 200, 100)},
        {"a wide area gets the widest preview", Rect(100, 300, 1200, 400), Size{640, 320}, Rect(610, 250, 180, 38),
         Rect(1308, 300, 320, 160)},
        {"no room on the right: preview on the left", Rect(1500, 300, 420, 400), Size{140, 70},
         Rect(1620, 250, 180, 38), Rect(1352, 300, 140, 70)},
        {"no room on either side: preview inside, right", Rect(50, 300, 1860, 400), Size{100, 100},
         Rect(890, 250, 180, 38), Rect(1582, 300, 320, 320)},
        {"on no screen: bar and preview inside", Rect(5000, 5000, 600, 300), Size{200, 100},
         Rect(5210, 5012, 180, 38), Rect(5392, 5000, 200, 100)},
        {"the second screen's own visible frame", Rect(2600, 60, 540, 400), Size{180, 90}, Rect(2780, 10, 180, 38),
         Rect(2412, 60, 180, 90)},
        {"an image without width gets no preview", Rect(400, 300, 600, 400), Size{0, 500}, Rect(610, 250, 180, 38),
         std::nullopt},
        {"a narrow area at the screen's left edge: the bar moved in", Rect(10, 300, 120, 400), Size{0, 500},
         Rect(8, 250, 180, 38), std::nullopt},
        {"a narrow area at the screen's right edge: the bar moved in", Rect(1800, 300, 110, 400), Size{0, 500},
         Rect(1732, 250, 180, 38), std::nullopt},
        {"the bar inside a narrow area at the left edge reaches past its right side: the preview lifted above it",
         Rect(5, 40, 155, 579), Size{100, 1000}, Rect(8, 52, 180, 38), Rect(168, 98, 120, 579)},
        {"the same at the right edge, on the left side", Rect(1760, 40, 155, 579), Size{100, 1000},
         Rect(1732, 52, 180, 38), Rect(1632, 98, 120, 579)},
    };
    for (const auto& c : cases) {
        // For an area on no screen this returns the area itself. No room is then left around it,
        // which is why that case expects both bar and preview inside.
        const Rect screen = ScrollingPanels::screenFor(c.area, screens);
        EXPECT_EQ(ScrollingPanels::barFrame(c.area, screen, bar), c.barFrame) << c.name;
        // The preview is given the expected bar frame, not the computed one, so a fault in the
        // bar's placement does not fail this check as well.
        EXPECT_EQ(ScrollingPanels::previewFrame(c.area, screen, c.barFrame, c.image), c.previewFrame) << c.name;
    }
}

TEST(ScrollingPanels, PreviewWidthIsAThirdOfTheAreaWithinBounds)
{
    // A third of 300 is 100 and is raised to 120, while a third of 360 is just 120. At the other
    // end 960 gives exactly 320, and 1200 would give 400 and is held at 320.
    const struct {
        double areaWidth;
        double previewWidth;
    } cases[] = {{300, 120}, {360, 120}, {600, 200}, {960, 320}, {1200, 320}};
    for (const auto& c : cases) {
        const Rect area(10, 10, c.areaWidth, 500);
        // A negative inset grows the rectangle, so this screen reaches 2000 points past the area
        // on each side and lack of room cannot affect the result. The null rectangle stands in the
        // bar's place, so there is nothing to lift the preview over.
        const auto frame = ScrollingPanels::previewFrame(area, area.insetBy(-2000, -2000), Rect::null(), Size{10, 10});
        // Must stop the test on failure, because the next line dereferences the optional.
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->width(), c.previewWidth) << c.areaWidth;
    }
}

TEST(ScrollingPanels, ScreenIsTheFirstTouchedScreensVisibleFrame)
{
    // The area has 120 points of its width on the primary screen and 280 on the second, yet the
    // primary wins: the order of the list decides, not the larger share.
    EXPECT_EQ(ScrollingPanels::screenFor(Rect(1800, 100, 400, 300), screens), primary.visibleFrame) << "spans both";
    EXPECT_EQ(ScrollingPanels::screenFor(Rect(2000, 100, 400, 300), screens), second.visibleFrame);
    // With no screen touched, or no screens at all as in the next check, the area serves as its
    // own screen, so callers get a usable rectangle in either case.
    EXPECT_EQ(ScrollingPanels::screenFor(Rect(-900, 100, 400, 300), screens), Rect(-900, 100, 400, 300));
    EXPECT_EQ(ScrollingPanels::screenFor(Rect(100, 100, 400, 300), {}), Rect(100, 100, 400, 300));
}

// The pills stand outside the area where there is room, so that no capture holds them; the
// paused hint, shown only while nothing is captured, stands in its middle.
TEST(ScrollingPanels, PillsStandOutsideTheAreaWhereThereIsRoom)
{
    // The first size is the vertical pill that stands beside the bar, the second the upright one
    // that stands beside the area.
    const Size pill{110, 30}, sideways{30, 44};
    // The vertical pill is level with the bar's middle and 10 points to its left, 610 - 10 - 110 =
    // 490, or 10 to its right when the left has no room, 190 + 10 = 200. The sideways pill is
    // level with the area's middle and 14 points from it: right at 1000 + 14 = 1014, else left at
    // 1000 - 14 - 30 = 956, else inside at 1900 - 14 - 30 = 1856.
    const struct {
        const char* name;
        Rect area;
        Rect bar;
        Rect pill;
        Rect sideways;
    } cases[] = {
        {"left of the bar below the area, right of the area", Rect(400, 300, 600, 400), Rect(610, 250, 180, 38),
         Rect(490, 254, 110, 30), Rect(1014, 478, 30, 44)},
        {"right of a bar near the screen's left edge", Rect(0, 300, 200, 400), Rect(10, 250, 180, 38),
         Rect(200, 254, 110, 30), Rect(214, 478, 30, 44)},
        {"inside, near the bottom edge, when the bar is inside too", Rect(400, 40, 300, 400), Rect(460, 52, 180, 38),
         Rect(495, 54, 110, 30), Rect(714, 218, 30, 44)},
        {"left of the area when the screen ends at its right", Rect(1000, 300, 900, 400), Rect(1360, 250, 180, 38),
         Rect(1240, 254, 110, 30), Rect(956, 478, 30, 44)},
        {"inside, near the right edge, when the area spans the screen", Rect(20, 300, 1880, 400),
         Rect(870, 250, 180, 38), Rect(750, 254, 110, 30), Rect(1856, 478, 30, 44)},
    };
    for (const auto& c : cases) {
        const Rect screen = ScrollingPanels::screenFor(c.area, screens);
        EXPECT_EQ(ScrollingPanels::autoScrollPillFrame(c.area, screen, c.bar, pill), c.pill) << c.name;
        EXPECT_EQ(ScrollingPanels::horizontalPillFrame(c.area, screen, sideways), c.sideways) << c.name;
    }
}

TEST(ScrollingPanels, ThePausedHintStandsInTheAreaAndOnTheScreen)
{
    // The hint is centred on the area, then moved to keep 8 points from the screen's sides:
    // centring 380 points on 10..310 gives -30, so it lands at 8. If it would then meet the
    // sideways pill it rises to 10 points above the pill's top, 478 + 44 + 10 = 532. In the third
    // case the pill is far below, so the hint keeps its height of 480.
    const struct {
        const char* name;
        Rect area;
        Size hint;
        Rect sidewaysPill;
        Rect expected;
    } cases[] = {
        {"centred", Rect(400, 300, 600, 400), Size{300, 40}, Rect(1014, 478, 30, 44), Rect(550, 480, 300, 40)},
        {"wider than the area, above the pill beside it", Rect(400, 300, 200, 400), Size{300, 40}, Rect(614, 478, 30, 44),
         Rect(350, 532, 300, 40)},
        {"near the screen's left edge, moved in", Rect(10, 300, 300, 400), Size{380, 40}, Rect(10, 100, 30, 44),
         Rect(8, 480, 380, 40)},
        {"near the right edge, moved in above the pill", Rect(1700, 300, 200, 400), Size{380, 40}, Rect(1656, 478, 30, 44),
         Rect(1532, 532, 380, 40)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScrollingPanels::pausedFrame(c.area, primary.visibleFrame, c.hint, c.sidewaysPill), c.expected) << c.name;
}

TEST(ScrollingPanels, PresentShowsTheControlsOverDimmedScreens)
{
    ScrollingModel model;
    // The area spans 1800..2400 and so lies on both screens. The controls are placed on the
    // primary, the first screen touched, while both screens get a dim.
    const Rect area(1800, 300, 600, 400);
    ScrollingPanels panels(model, area, screens);
    for (QWidget* w : std::initializer_list<QWidget*>{panels.bar(), panels.autoScrollPill(), panels.horizontalPill(),
                                                     panels.preview(), panels.paused()})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    // The dims are created by present(), unlike the controls, which exist hidden from construction
    // on.
    EXPECT_TRUE(panels.dims().empty());

    panels.present();
    // Expected frames are computed from the size hints, so the checks below hold whatever fonts
    // and language make the controls measure.
    const auto size = [](QWidget* w) { return Size{double(w->sizeHint().width()), double(w->sizeHint().height())}; };
    ASSERT_EQ(panels.dims().size(), 2u);
    EXPECT_EQ(qtToModel(*panels.dims()[0]), primary.frame);
    EXPECT_EQ(panels.dims()[0]->hole, area);
    EXPECT_EQ(qtToModel(*panels.dims()[1]), second.frame);
    // Each hole is given relative to its own screen's corner: 1800 - 1920 = -120. The part left of
    // the screen is kept in the hole and is cut off only in the mask.
    EXPECT_EQ(panels.dims()[1]->hole, Rect(-120, 300, 600, 400)) << "the area in the second screen's points";
    // The mask is in widget coordinates with y down: the hole's top at 700 becomes 1024 - 700 =
    // 324, and of its 600 points of width 480 are on this screen.
    EXPECT_EQ(panels.dims()[1]->mask(), QRegion(0, 0, 1280, 1024) - QRegion(0, 324, 480, 400))
        << "the part of the area on that screen is not part of its window";

    EXPECT_EQ(qtToModel(*panels.bar()), wholePoints(ScrollingPanels::barFrame(area, primary.visibleFrame, size(panels.bar()))));
    // The pill is placed from the bar's actual window and the hint below from the sideways pill's,
    // so both expectations depend on the windows checked just before them.
    EXPECT_EQ(qtToModel(*panels.autoScrollPill()),
              wholePoints(ScrollingPanels::autoScrollPillFrame(area, primary.visibleFrame, qtToModel(*panels.bar()),
                                                               size(panels.autoScrollPill()))));
    EXPECT_EQ(qtToModel(*panels.horizontalPill()),
              wholePoints(ScrollingPanels::horizontalPillFrame(area, primary.visibleFrame, size(panels.horizontalPill()))));
    EXPECT_EQ(qtToModel(*panels.paused()), wholePoints(ScrollingPanels::pausedFrame(area, primary.visibleFrame, size(panels.paused()), qtToModel(*panels.horizontalPill()))));
    EXPECT_TRUE(panels.bar()->isVisible());
    EXPECT_TRUE(panels.autoScrollPill()->isVisible());
    EXPECT_TRUE(panels.horizontalPill()->isVisible());
    EXPECT_FALSE(panels.paused()->isVisible()) << "placed, but hidden until the pointer leaves";
    EXPECT_FALSE(panels.preview()->isVisible()) << "hidden until the first stitched image";

    // Windows that are only looked at let clicks through to the page beneath, while the bar and
    // the pills must receive them.
    const auto ignoresMouse = [](QWidget* w) { return bool(w->windowFlags() & Qt::WindowTransparentForInput); };
    EXPECT_FALSE(ignoresMouse(panels.bar()));
    EXPECT_FALSE(ignoresMouse(panels.autoScrollPill()));
    EXPECT_FALSE(ignoresMouse(panels.horizontalPill()));
    EXPECT_TRUE(ignoresMouse(panels.preview()));
    EXPECT_TRUE(ignoresMouse(panels.paused()));
    EXPECT_TRUE(ignoresMouse(panels.dims()[0]));
    // Taking no focus matters for clickable and passive windows alike, so one of the controls is
    // checked along with the preview and a dim.
    for (QWidget* w : std::initializer_list<QWidget*>{panels.bar(), panels.preview(), panels.dims()[1]})
        EXPECT_TRUE(w->windowFlags() & Qt::WindowDoesNotAcceptFocus) << w->objectName().toStdString();

    panels.setPausedShown(true);
    EXPECT_TRUE(panels.paused()->isVisible());
    panels.setPausedShown(false);
    EXPECT_FALSE(panels.paused()->isVisible());
    panels.hidePills();
    EXPECT_FALSE(panels.autoScrollPill()->isVisible());
    EXPECT_FALSE(panels.horizontalPill()->isVisible());
    EXPECT_TRUE(panels.bar()->isVisible());
    // One bar, two pills, the preview, the hint and two dims. Hidden windows still count, since
    // the pills have just been hidden.
    EXPECT_EQ(panels.windows().size(), 7);

    panels.close();
    EXPECT_FALSE(panels.bar()->isVisible());
    EXPECT_FALSE(panels.dims()[1]->isVisible());
}

TEST(ScrollingPanels, PreviewAppearsWithTheFirstImageAndFollowsIt)
{
    ScrollingModel model;
    const Rect area(400, 300, 600, 400);
    ScrollingPanels panels(model, area, screens);
    panels.present();

    panels.layoutPreview(QImage());
    EXPECT_FALSE(panels.preview()->isVisible()) << "an image without width";
    // 1200 by 400 shown 200 wide is 66.67 high, which becomes 67 on whole points. The next image
    // would be 666.67 high and is cut to the area's 400.
    panels.layoutPreview(QImage(1200, 400, QImage::Format_RGB32));
    EXPECT_TRUE(panels.preview()->isVisible());
    EXPECT_EQ(qtToModel(*panels.preview()), Rect(1008, 300, 200, 67)) << "rounded to whole points";
    panels.layoutPreview(QImage(1200, 4000, QImage::Format_RGB32));
    EXPECT_EQ(qtToModel(*panels.preview()), Rect(1008, 300, 200, 400)) << "capped, bottom kept level";
}

TEST(ScrollingPanels, AWarningGrowsTheBarAwayFromThePage)
{
    const struct {
        const char* where;
        Rect area;
        bool keepsTop;
    } cases[] = {
        {"below the area, growing downwards", Rect(400, 300, 600, 400), true},
        {"inside an area at the screen's bottom, growing upwards", Rect(400, 0, 600, 400), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ScrollingModel model;
        ScrollingPanels panels(model, c.area, screens);
        // The model must change after present(), as the test is about a bar that is already placed
        // and has to be placed again.
        panels.present();
        const Rect before = qtToModel(*panels.bar());
        const Rect pillBefore = qtToModel(*panels.autoScrollPill());

        // Wider than Cancel and Done together, as it is in Ukrainian.
        model.setWarning(QStringLiteral("Прокрутіть назад униз, щоб продовжити"));
        const Rect warned = qtToModel(*panels.bar());
        // The warning adds its own height on top of a gap of 6, so growth by no more than the gap
        // would mean that the capsule took no room.
        EXPECT_GT(warned.height(), before.height() + 6);
        EXPECT_GT(warned.width(), before.width());
        EXPECT_NEAR(warned.midX(), before.midX(), 1);
        if (c.keepsTop) {
            EXPECT_EQ(warned.maxY(), before.maxY());
            EXPECT_LE(warned.maxY(), c.area.minY()) << "the bar stays off the page";
            const Rect pill = qtToModel(*panels.autoScrollPill());
            EXPECT_FALSE(pill.intersects(warned)) << "the pill steps aside from the wider bar";
            // The buttons are at the bottom of the bar. When its top is fixed they sink by the
            // full growth in height, and the pill has to sink by as much to stay level with them.
            EXPECT_EQ(pill.midY(), pillBefore.midY() - (warned.height() - before.height()))
                << "level with the buttons, which the warning pushed down";
        } else {
            EXPECT_EQ(warned.minY(), before.minY());
        }

        // Removing the warning must restore both frames exactly. Growth computed from the current
        // frame instead of the area could leave them shifted after a warning has come and gone.
        model.setWarning(std::nullopt);
        EXPECT_EQ(qtToModel(*panels.bar()), before);
        EXPECT_EQ(qtToModel(*panels.autoScrollPill()), pillBefore);
    }
}

// An area at the bottom of the screen holds the bar inside it, and a bar wider than a narrow area
// reaches out past its sides, where the preview stands. Cancel and Done stay uncovered whether a
// warning comes before the stitched image or after it, and the preview stays beside the area.
TEST(ScrollingPanels, ThePreviewNeverCoversTheBarsButtons)
{
    const struct {
        const char* where;
        Rect area;
    } cases[] = {
        {"at the screen's left edge", Rect(5, 40, 155, 579)},
        {"at the screen's right edge", Rect(1760, 40, 155, 579)},
    };
    for (const auto& c : cases) {
        for (const bool warningFirst : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.where << (warningFirst ? ", warned first" : ", warned later"));
            ScrollingModel model;
            ScrollingPanels panels(model, c.area, screens);
            panels.present();
            const QString warning = QStringLiteral("Прокрутіть назад униз, щоб продовжити");
            if (warningFirst)
                model.setWarning(warning);
            // At a third of 155 points the preview takes its least width, 120, and this image
            // would then be 1200 high, so it is cut to the area's full 579 and runs beside the
            // bar's level.
            panels.layoutPreview(QImage(300, 3000, QImage::Format_RGB32));
            if (!warningFirst)
                model.setWarning(warning);
            // Layout requests may still wait in the event queue. They are delivered here so that
            // the geometry read below is the final one.
            QCoreApplication::sendPostedEvents();

            ScrollingBar& bar = *panels.bar();
            ASSERT_TRUE(panels.preview()->isVisible());
            const QRect preview = panels.preview()->geometry();
            EXPECT_GT(bar.width(), c.area.width()) << "the bar reaches past the area's sides";
            for (QWidget* control : {static_cast<QWidget*>(bar.cancelButton()), static_cast<QWidget*>(bar.doneButton()),
                                     static_cast<QWidget*>(bar.warningCapsule())}) {
                // The button's corner is mapped into the bar and added to the bar's window
                // position, which gives screen coordinates like the preview's. Only the controls
                // are compared, so the bar's empty parts may overlap the preview.
                const QRect shown(bar.geometry().topLeft() + control->mapTo(&bar, QPoint()), control->size());
                EXPECT_FALSE(shown.intersects(preview)) << control->metaObject()->className();
            }
            const Rect placed = qtToModel(*panels.preview());
            // Lifting the preview above the bar is allowed, but sliding it over the area is not.
            EXPECT_TRUE(placed.minX() >= c.area.maxX() || placed.maxX() <= c.area.minX()) << "beside the area";
        }
    }
}
