// ctest-labels: x11
#include "CaptureKit/DropShadow.h"
#include "CaptureKit/Screenshotter.h"
#include "Localization/L10n.h"
#include "Platform/WindowList.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QRasterWindow>
#include <QScreen>
#include <QTest>

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// Captures real windows from an X server and compares the pictures pixel by pixel with the plain
// colours painted into them. A test typically opens a window, waits until its colour shows on the
// root, runs the capture task to its end through this helper, and then checks size and colours.
// Some tests open a second X connection to watch repaints, move the pointer or play the
// compositing manager. Error texts are compared in English, which the fixture selects before each
// test.
template <typename T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Counts the pixels of `image` that are not `color`.
int pixelsOtherThan(const QImage& image, QColor color)
{
    int count = 0;
    // The comparison is exact, with no tolerance. An empty image also gives 0, so a result of 0
    // says nothing about the size.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) != color;
    return count;
}

// Takes width and height, because QRect::right() and bottom() lie one short of the far edge.
Rect qtRect(const QRect& r) { return Rect(r.x(), r.y(), r.width(), r.height()); }

const QColor red(220, 30, 40);
const QColor blue(20, 60, 200);
const QColor green(30, 180, 70);

// The messages below are the English texts.
class Screenshotter : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::en); }
};

} // namespace

TEST_F(Screenshotter, CapturesAnAreaAtItsPixelSizeWithItsColours)
{
    const auto window = ExternalTestWindow::open(QRect(200, 240, 300, 180), red);
    ASSERT_TRUE(window);
    // The position is read back from the window instead of being assumed to match the one
    // requested.
    const QRect area = window->clientArea();
    ASSERT_TRUE(waitForRootPixel(area.center(), red));

    // The fixture bears the same name as the code under test, which is why the calls spell out the
    // namespace.
    const auto image = await(pelmot::Screenshotter::capture(qtRect(area), false, {}));
    ASSERT_TRUE(image) << image.error().message.toStdString();
    EXPECT_EQ(image->size(), area.size());
    EXPECT_EQ(pixelsOtherThan(*image, red), 0);

    // Half a point more on the far edges rounds up to the next pixel on a scale-1 display.
    const auto widened = await(pelmot::Screenshotter::capture(Rect(area.x() + 0.4, area.y() + 0.4, 100.2, 50.2), false, {}));
    ASSERT_TRUE(widened);
    // From 0.4 to 100.6 the edges round to 0 and 101, and likewise 0.4 to 50.6 gives 0 and 51.
    EXPECT_EQ(widened->size(), QSize(101, 51));
    EXPECT_EQ(pixelsOtherThan(*widened, red), 0);
}

TEST_F(Screenshotter, LeavesOurOwnWindowsOutUnlessIncluded)
{
    const auto external = ExternalTestWindow::open(QRect(600, 300, 400, 300), blue);
    ASSERT_TRUE(external);
    const QRect below = external->clientArea();
    const QRect ours(700, 350, 120, 100);
    OwnTestWindow own(ours, green);
    ASSERT_TRUE(waitForRootPixel(ours.center(), green));

    // The empty list at the end names none of our windows, so the green one lying over the area
    // has to be left out and the blue beneath it must show.
    const auto without = await(pelmot::Screenshotter::capture(qtRect(below), false, {}));
    ASSERT_TRUE(without) << without.error().message.toStdString();
    EXPECT_EQ(pixelsOtherThan(*without, blue), 0) << "our window, or what it left behind, is in the picture";
    // Leaving the window out must not last: its colour has to return to the screen afterwards.
    EXPECT_TRUE(waitForRootPixel(ours.center(), green)) << "our window came back after the capture";

    const auto with = await(pelmot::Screenshotter::capture(qtRect(below), false, {own.windowID()}));
    ASSERT_TRUE(with);
    // Turns a screen position into one inside the picture, whose origin is the area's top-left
    // corner.
    const QPoint inside = ours.center() - below.topLeft();
    EXPECT_EQ(with->pixelColor(inside), green);
    EXPECT_EQ(with->pixelColor(0, 0), blue);

    // Our window elsewhere on the screen is not touched, and does not slow the capture down.
    OwnTestWindow elsewhere(QRect(1500, 800, 100, 100), green);
    ASSERT_TRUE(waitForRootPixel(QPoint(1550, 850), green));
    // The list still names the first window alone, and that window must appear just as before.
    const auto elsewhereImage = await(pelmot::Screenshotter::capture(qtRect(below), false, {own.windowID()}));
    ASSERT_TRUE(elsewhereImage);
    EXPECT_EQ(elsewhereImage->pixelColor(inside), green);
}

// A window of ours shaped around the area, as a dim with a hole in it, is not in the picture, so
// it stays on screen instead of flickering with every capture; one that reaches into the area is
// still left out.
TEST_F(Screenshotter, KeepsOurWindowShapedAroundTheAreaOnScreen)
{
    const auto external = ExternalTestWindow::open(QRect(600, 300, 400, 300), blue);
    ASSERT_TRUE(external);
    const QRect below = external->clientArea();
    const QRect dimFrame(500, 200, 600, 500);
    OwnTestWindow dim(dimFrame, green);
    // Shaped before it is mapped, as the window manager reads the shape when it takes the window.
    dim.window()->hide();
    const QRegion whole(QRect(QPoint(0, 0), dimFrame.size()));
    // A mask is given in the window's own coordinates, so the area is shifted by the frame's
    // corner: a client area at (600, 300) would become a hole at (100, 100).
    dim.window()->setMask(whole.subtracted(below.translated(-dimFrame.topLeft())));
    dim.window()->show();
    // The point (520, 220) lies on the dim and outside the hole, so a repaint there means that the
    // dim itself was touched.
    const QPoint onDim = dimFrame.topLeft() + QPoint(20, 20);
    ASSERT_TRUE(waitForRootPixel(below.center(), blue));
    ASSERT_TRUE(waitForRootPixel(onDim, green));

    // Whatever is repainted on the screen shows up as damage to the root; the capture starts once
    // the windows have settled.
    xcb_connection_t* watcher = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(watcher)).data->root;
    // The version exchange has to come before other requests of the Damage extension.
    std::free(xcb_damage_query_version_reply(watcher, xcb_damage_query_version(watcher, 1, 1), nullptr));
    const xcb_damage_damage_t damage = xcb_generate_id(watcher);
    // At this level the server reports each damaged rectangle as it occurs, so later repaints
    // arrive without earlier damage being subtracted first.
    xcb_damage_create(watcher, damage, root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    // The server assigns an extension's event numbers at run time, so the number is worked out
    // from its first event.
    const uint8_t notify = xcb_get_extension_data(watcher, &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY;
    const auto dimRepainted = [&] {
        // Waiting for any reply makes sure that events the server sent before it have arrived, so
        // the polling below does not miss them.
        std::free(xcb_get_input_focus_reply(watcher, xcb_get_input_focus(watcher), nullptr));
        bool repainted = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(watcher)) {
            // The top bit only marks events sent by another client and is masked off before
            // comparing.
            if ((event->response_type & 0x7f) == notify) {
                const auto* area = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
                // The damage was created on the root, so its rectangles are in screen coordinates
                // and can be tested against onDim directly.
                repainted |= QRect(area->area.x, area->area.y, area->area.width, area->area.height).contains(onDim);
            }
            std::free(event);
        }
        return repainted;
    };
    // Ten turns in a row without a repaint, at least 20 ms each, count as settled, and one repaint
    // starts the count again. The qWait also runs the event loop, which our own window needs in
    // order to paint.
    int quietTurns = 0;
    ASSERT_TRUE(waitUntil([&] {
        quietTurns = dimRepainted() ? 0 : quietTurns + 1;
        QTest::qWait(20);
        return quietTurns >= 10;
    }));
    const auto image = await(pelmot::Screenshotter::capture(qtRect(below), false, {}));
    // Earlier events were drained by the waiting loop, so this sees just what arrived since its
    // last check. It is read before the connection closes, and the connection closes before an
    // assertion can leave the test.
    const bool repaintedDuringCapture = dimRepainted();
    xcb_disconnect(watcher);
    ASSERT_TRUE(image) << image.error().message.toStdString();
    EXPECT_EQ(pixelsOtherThan(*image, blue), 0);
    EXPECT_FALSE(repaintedDuringCapture) << "the dim was taken off the screen for the capture";

    // With its hole filled, the window covers the area and must go.
    dim.window()->setMask(whole);
    ASSERT_TRUE(waitForRootPixel(below.center(), green));
    const auto covered = await(pelmot::Screenshotter::capture(qtRect(below), false, {}));
    ASSERT_TRUE(covered);
    EXPECT_EQ(pixelsOtherThan(*covered, blue), 0);
}

TEST_F(Screenshotter, LeavesOutOurDecoratedWindowWithItsFrame)
{
    const auto external = ExternalTestWindow::open(QRect(300, 200, 600, 500), blue);
    ASSERT_TRUE(external);
    const QRect below = external->clientArea();
    OwnTestWindow own(QRect(450, 350, 200, 150), green, false);
    ASSERT_TRUE(waitForRootPixel(QPoint(550, 425), green));

    const auto image = await(pelmot::Screenshotter::capture(qtRect(below), false, {}));
    ASSERT_TRUE(image);
    // Blue is expected over the whole area, so hiding the client part alone would fail: the
    // frame's pixels around it would be counted.
    EXPECT_EQ(pixelsOtherThan(*image, blue), 0) << "the window manager's frame stayed in the picture";
    EXPECT_TRUE(own.window()->isVisible());
    EXPECT_TRUE(waitForRootPixel(QPoint(550, 425), green));
}

TEST_F(Screenshotter, FailsWithTheUsersTextsForBadAreas)
{
    // The second area starts exactly at x = 1920 and merely touches the screen's right edge, which
    // is no overlap. In the third, 10.1 and 10.3 round to the same pixel.
    const struct {
        Rect rect;
        const char* message;
    } cases[] = {
        {Rect(5000, 5000, 100, 100), "The selected area isn’t on any display."},
        {Rect(1920, 0, 100, 100), "The selected area isn’t on any display."},
        {Rect(10.1, 10, 0.2, 50), "The selected area is empty."},
    };
    for (const auto& c : cases) {
        const auto image = await(pelmot::Screenshotter::capture(c.rect, false, {}));
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().message, QString::fromUtf8(c.message));
        EXPECT_EQ(image.error().kind, CaptureError::Kind::general);
    }
    L10n::setLanguage(AppLanguage::uk);
    const auto translated = await(pelmot::Screenshotter::capture(Rect(5000, 5000, 100, 100), false, {}));
    // English is back before the message is compared, so the error must carry text that was fixed
    // when it was made.
    L10n::setLanguage(AppLanguage::en);
    ASSERT_FALSE(translated);
    EXPECT_EQ(translated.error().message, QStringLiteral("Вибрана область не лежить на жодному дисплеї."));
}

TEST_F(Screenshotter, CapturesOneWindowWithItsFrameAndItsShadowWhenAsked)
{
    const auto window = ExternalTestWindow::open(QRect(400, 300, 240, 160), red);
    ASSERT_TRUE(window);
    const QRect client = window->clientArea();
    ASSERT_TRUE(waitForRootPixel(client.center(), red));
    const auto described = platform::WindowList::system().describe(window->windowID());
    ASSERT_TRUE(described);

    // The scale changes the shadow's margins and not the window's own pixels: without a shadow,
    // the size expected at scale 2 is the same as at scale 1.
    const struct {
        bool shadow;
        double scale;
        QMargins margins;
    } cases[] = {{false, 1, {}}, {false, 2, {}}, {true, 1, DropShadow::margins(1)}, {true, 2, DropShadow::margins(2)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.shadow ? "with" : "without") << " its shadow at scale " << c.scale);
        const auto image = await(pelmot::Screenshotter::captureWindow(window->windowID(), c.shadow, c.scale));
        ASSERT_TRUE(image) << image.error().message.toStdString();
        EXPECT_EQ(image->size(), described->frame.size().grownBy(c.margins));
        // Where the client sits inside its frame, the picture is the client's colour.
        const QPoint offset(c.margins.left(), c.margins.top());
        // The client's centre is taken relative to the frame's corner, then moved by the left and
        // top margins that a shadow adds.
        EXPECT_EQ(image->pixelColor(client.center() - described->frame.topLeft() + offset), red);
        if (c.shadow) {
            EXPECT_EQ(image->pixelColor(0, 0).alpha(), 0) << "the margin is see-through";
            // Two rows past the first row under the frame, at the middle of its width, where the
            // shadow should be visible.
            const QPoint below(offset.x() + described->frame.width() / 2, offset.y() + described->frame.height() + 2);
            EXPECT_GT(image->pixelColor(below).alpha(), 0) << "and holds the shadow";
        }
    }
}

// With a compositing manager every top-level keeps its own picture, so a window behind another is
// still captured whole. The test plays the compositing manager: it redirects the top-levels and
// owns the manager's selection.
TEST_F(Screenshotter, TakesAWindowFromItsOwnPictureUnderACompositingManager)
{
    const auto behind = ExternalTestWindow::open(QRect(300, 300, 300, 200), red);
    // Lies wholly within the red window, so a picture cut from the screen would show blue at this
    // window's centre.
    const auto cover = ExternalTestWindow::open(QRect(350, 350, 150, 100), blue);
    ASSERT_TRUE(behind && cover);
    const QRect covered = cover->clientArea();
    ASSERT_TRUE(waitForRootPixel(covered.center(), blue));

    xcb_connection_t* manager = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(manager)).data->root;
    std::free(xcb_composite_query_version_reply(manager, xcb_composite_query_version(manager, 0, 4), nullptr));
    // With automatic redirection the server goes on drawing the windows to the screen itself, so
    // the test does not have to compose anything.
    xcb_composite_redirect_subwindows(manager, root, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    // An input-only window that is never mapped; it serves merely to own the selection.
    const xcb_window_t owner = xcb_generate_id(manager);
    xcb_create_window(manager, XCB_COPY_FROM_PARENT, owner, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // 13 is the length of the atom's name, which ends in the number of the X screen, 0.
    auto* selection = xcb_intern_atom_reply(manager, xcb_intern_atom(manager, 0, 13, "_NET_WM_CM_S0"), nullptr);
    xcb_set_selection_owner(manager, owner, selection->atom, XCB_CURRENT_TIME);
    std::free(selection);
    // This round trip ensures that the server has handled the redirection and the selection before
    // a capture asks about them over another connection.
    std::free(xcb_get_input_focus_reply(manager, xcb_get_input_focus(manager), nullptr));

    // A redirected window's picture is whatever its owner has painted into it since: asked again
    // until the window's process has got round to painting.
    const auto described = platform::WindowList::system().describe(behind->windowID());
    ASSERT_TRUE(described);
    QString failure;
    QColor seen;
    // Each turn overwrites failure and seen, so the checks below describe the last attempt. A
    // failed capture leaves an invalid colour, which is not red, and is tried again.
    const bool whole = waitUntil([&] {
        const auto image = await(pelmot::Screenshotter::captureWindow(behind->windowID(), false, 1));
        failure = image ? QString() : image.error().message;
        seen = image ? image->pixelColor(covered.center() - described->frame.topLeft()) : QColor();
        return seen == red;
    });
    // Closing the connection gives up both the redirection and the selection, and it is done
    // before the results are asserted.
    xcb_disconnect(manager);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_TRUE(whole) << "the window in front shows through: " << seen.name().toStdString();
}

TEST_F(Screenshotter, AClosedWindowIsNoLongerOnScreen)
{
    auto window = ExternalTestWindow::open(QRect(100, 100, 200, 200), blue);
    ASSERT_TRUE(window);
    const uint32_t id = window->windowID();
    window->close();
    // The id of a closed window and 0, which X uses for no window, must give the same error.
    for (const uint32_t gone : {id, uint32_t(0)}) {
        const auto image = await(pelmot::Screenshotter::captureWindow(gone, false, 1));
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().message, QStringLiteral("The window is no longer on screen."));
    }
}

TEST_F(Screenshotter, DrawsThePointerOnlyWhenAsked)
{
    const auto window = ExternalTestWindow::open(QRect(1000, 600, 200, 200), green);
    ASSERT_TRUE(window);
    const QRect area = window->clientArea();
    ASSERT_TRUE(waitForRootPixel(area.center(), green));
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // With no source window the move is unconditional, and with the root as destination the
    // coordinates are absolute.
    xcb_warp_pointer(c, XCB_NONE, root, 0, 0, 0, 0, int16_t(area.center().x()), int16_t(area.center().y()));
    // Waits until the server has processed the move before the connection is closed.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    QTest::qWait(50);

    const auto plain = await(pelmot::Screenshotter::capture(qtRect(area), false, {}));
    const auto withPointer = await(pelmot::Screenshotter::capture(qtRect(area), true, {}));
    ASSERT_TRUE(plain && withPointer);
    EXPECT_EQ(pixelsOtherThan(*plain, green), 0);
    // Asks just for some difference, as the pointer's shape and size depend on the cursor in use.
    EXPECT_GT(pixelsOtherThan(*withPointer, green), 0) << "no pointer drawn";
}

TEST_F(Screenshotter, AScreenPictureKeepsItsPixelsWhileTheNextIsTaken)
{
    const auto window = ExternalTestWindow::open(QRect(300, 200, 200, 200), red);
    ASSERT_TRUE(window);
    const QRect area = window->clientArea();
    ASSERT_TRUE(waitForRootPixel(area.center(), red));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The first picture stays alive while the second is taken. If both used the same pixel memory,
    // the blue window would appear in this one too.
    const auto before = await(pelmot::Screenshotter::capture(qtRect(screen), false, {}));
    ASSERT_TRUE(before);

    const auto cover = ExternalTestWindow::open(QRect(300, 200, 200, 200), blue);
    ASSERT_TRUE(cover);
    ASSERT_TRUE(waitForRootPixel(area.center(), blue));
    const auto after = await(pelmot::Screenshotter::capture(qtRect(screen), false, {}));
    ASSERT_TRUE(after);

    // Screen coordinates serve as picture coordinates here, which holds as long as the primary
    // screen starts at (0, 0).
    EXPECT_EQ(before->pixelColor(area.center()), red);
    EXPECT_EQ(after->pixelColor(area.center()), blue);
    // The server leaves the fourth byte of a 24-bit pixel undefined; the picture promises it opaque.
    for (const QImage* image : {&*before, &*after}) {
        // Has to hold before the rows are read as 32-bit words.
        ASSERT_EQ(image->format(), QImage::Format_RGB32);
        int translucent = 0;
        for (int y = 0; y < image->height(); ++y) {
            // Reads the raw words, because pixelColor reports an RGB32 pixel as opaque whatever
            // its fourth byte holds.
            const auto* row = reinterpret_cast<const QRgb*>(image->constScanLine(y));
            for (int x = 0; x < image->width(); ++x)
                translucent += qAlpha(row[x]) != 255;
        }
        EXPECT_EQ(translucent, 0);
    }
}
