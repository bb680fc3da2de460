// ctest-labels: x11
// Runs on a private X server with two 1920 × 1080 monitors side by side, the left one primary,
// and no compositor: the overlays draw over the frozen picture of each screen.
#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureKit/DropShadow.h"
#include "Platform/Defaults.h"
#include "Platform/PointerGrab.h"
#include "Platform/X11/ShmScreenGrabber.h"
#include "Quillmark/Capture/CaptureCoordinator.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Capture/RememberedAreas.h"
#include "Quillmark/Recording/RecordToolbar.h"
#include "Quillmark/Selection/AllInOneToolbar.h"
#include "Quillmark/Selection/CaptureLastAreaBar.h"
#include "Quillmark/Selection/DesktopIconsController.h"
#include "Quillmark/Selection/OverlayWindow.h"
#include "Quillmark/Selection/SavedAreaNamePrompt.h"
#include "Quillmark/Selection/SavedAreasStore.h"
#include "Quillmark/Selection/SelectionView.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "support/CountingRecordingSession.h"
#include "support/OverlaysOnScreen.h"
#include "support/TestCompositor.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace pelmot;
using namespace pelmot::test;

namespace {

const bool twoScreens =
    startPrivateXServer(QSize(3840, 1080), {{QRect(0, 0, 1920, 1080)}, {QRect(1920, 0, 1920, 1080)}});

void xdotool(const QStringList& arguments) { QProcess::execute(QStringLiteral("xdotool"), arguments); }

QStringList moveTo(QPoint p) { return {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())}; }

// Presses at `from`, moves through `via` and releases at `to`, as a hand would.
void drag(QPoint from, QPoint via, QPoint to)
{
    xdotool(moveTo(from) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} + moveTo(via) + moveTo(to)
            + QStringList{QStringLiteral("mouseup"), QStringLiteral("1")});
}

template <typename Widget>
Widget* visibleWidget()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* found = qobject_cast<Widget*>(widget); found && found->isVisible())
            return found;
    return nullptr;
}

// The red of the left window, dimmed or not, and nothing like the black of an empty buffer.
bool looksRed(const QColor& c) { return c.red() > 60 && c.red() > 2 * c.green() && c.red() > 2 * c.blue(); }

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
}

// The pointer's picture as the server shows it, read on a connection of the test's own.
struct ShownCursor {
    QImage image;
    QPoint hotSpot;
    bool operator==(const ShownCursor&) const = default;
};

void PrintTo(const ShownCursor& shown, std::ostream* out)
{
    *out << shown.image.width() << " x " << shown.image.height() << " hot spot " << shown.hotSpot.x() << ","
         << shown.hotSpot.y() << " key " << shown.image.cacheKey();
}

ShownCursor shownCursor()
{
    static xcb_connection_t* const c = [] {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        std::free(xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 4, 0), nullptr));
        return connection;
    }();
    xcb_xfixes_get_cursor_image_reply_t* reply =
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr);
    if (!reply)
        return {};
    const QImage image(reinterpret_cast<const uchar*>(xcb_xfixes_get_cursor_image_cursor_image(reply)), reply->width,
                       reply->height, QImage::Format_ARGB32_Premultiplied);
    ShownCursor shown{image.copy(), QPoint(reply->xhot, reply->yhot)};
    std::free(reply);
    return shown;
}

// Long enough for a pointer move to reach the overlay and its new cursor the server.
void settle() { waitUntil([] { return false; }, std::chrono::milliseconds(200)); }

class SelectionOverlayX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(twoScreens);
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        settings = std::make_unique<SettingsStore>(platform::Defaults::standard());
        settings->reset();
        // Each selection starts from nothing, whatever the test before it selected.
        settings->modify([](CaptureSettings& s) {
            s.rememberLastSelection = false;
            s.rememberLastRecordingArea = false;
        });
        makeCoordinator();
        history.removeAll();
        left = ExternalTestWindow::open(QRect(100, 100, 200, 200), red);
        right = ExternalTestWindow::open(QRect(300, 100, 200, 200), blue);
        far = ExternalTestWindow::open(QRect(2200, 300, 400, 300), green);
        ASSERT_TRUE(left && right && far);
        ASSERT_TRUE(waitForRootPixel(QPoint(200, 200), red));
        ASSERT_TRUE(waitForRootPixel(QPoint(400, 200), blue));
        ASSERT_TRUE(waitForRootPixel(QPoint(2400, 450), green));
    }

    // A coordinator whose overlay pool prepares its windows for the desktop as it is a second from
    // now, with or without a compositing manager.
    void makeCoordinator()
    {
        coordinator = std::make_unique<CaptureCoordinator>(*settings, history);
        coordinator->services().present = [this](const CaptureError& error) { errors.append(error.message); };
        coordinator->services().toast = [](const QString&, const QString&) {};
        coordinator->services().playSound = [](Sounds::Event) {};
        coordinator->services().makeRecordingSession = [this](Rect area, bool gif, std::optional<AppMetadata>,
                                                              RecordingHost) {
            recorded.push_back(area);
            return std::make_shared<CountingRecordingSession>(gif);
        };
        const auto make = coordinator->services().makeSelection;
        coordinator->services().makeSelection = [this, make](SelectionPurpose purpose, bool windowMode,
                                                             OverlayOptions options) {
            auto selection = make(purpose, windowMode, std::move(options));
            controller = selection.get();
            return selection;
        };
    }

    void TearDown() override
    {
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        waitUntil([this] { return !coordinator->isBusy(); });
        coordinator.reset();
    }

    // Starts a command and waits until its overlay covers both screens.
    void open(AppCommand command)
    {
        coordinator->perform(command);
        ASSERT_TRUE(waitUntil([] { return overlaysOnScreen() == 2; }));
    }

    void waitIdle() { ASSERT_TRUE(waitUntil([this] { return !coordinator->isBusy(); })); }

    // The overlays the pool keeps for the next selection, shown for Qt and off the screen: made
    // and prepared a second after the pool, or given back by the last selection.
    static std::vector<OverlayWindow*> keptOverlays()
    {
        std::vector<OverlayWindow*> kept;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* overlay = qobject_cast<OverlayWindow*>(widget);
                overlay && overlay->isVisible() && !overlay->isOnScreen() && !overlay->windowHandle()->isExposed())
                kept.push_back(overlay);
        return kept;
    }

    // Waits for a kept overlay on each screen, as a user's selections after the first second meet.
    static void waitForKeptOverlays()
    {
        ASSERT_TRUE(waitUntil([] { return keptOverlays().size() == 2; }));
    }

    // Both screens as shown once the server and any compositor have had time to settle.
    static QImage settledScreen(platform::x11::ShmScreenGrabber& grabber)
    {
        waitUntil([] { return false; }, std::chrono::milliseconds(300));
        auto image = grabber.grab(QRect(0, 0, 3840, 1080));
        return image ? image->copy() : QImage();
    }

    QImage lastImage() const
    {
        return history.allMedia().isEmpty() ? QImage() : QImage(history.allMedia().front().url.toLocalFile());
    }

    const QColor red{200, 40, 40};
    const QColor blue{30, 60, 210};
    const QColor green{40, 170, 70};
    CaptureHistoryStore history;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<CaptureCoordinator> coordinator;
    std::unique_ptr<ExternalTestWindow> left, right, far;
    QStringList errors;
    std::vector<Rect> recorded;
    QPointer<SelectionController> controller;
};

} // namespace

TEST_F(SelectionOverlayX11Test, DragWritesExactlyTheDraggedRectangle)
{
    open(AppCommand::captureArea);
    drag({250, 150}, {300, 200}, {350, 250});
    waitIdle();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u' ').toStdString();
    EXPECT_EQ(overlaysOnScreen(), 0);
    ASSERT_EQ(history.allMedia().size(), 1);
    const QImage image = lastImage();
    ASSERT_EQ(image.size(), QSize(100, 100));
    // Root columns 250–299 are the red window, 300–349 the blue one.
    EXPECT_EQ(image.pixelColor(0, 0), red);
    EXPECT_EQ(image.pixelColor(49, 99), red);
    EXPECT_EQ(image.pixelColor(50, 0), blue);
    EXPECT_EQ(image.pixelColor(99, 99), blue);
    EXPECT_EQ(RememberedAreas::lastArea(platform::Defaults::standard()), Rect(250, 830, 100, 100));
    EXPECT_FALSE(platform::PointerGrab::system().isHeld());
}

TEST_F(SelectionOverlayX11Test, DragOnTheSecondScreen)
{
    open(AppCommand::captureArea);
    drag({2300, 400}, {2400, 450}, {2500, 500});
    waitIdle();
    ASSERT_EQ(history.allMedia().size(), 1);
    const QImage image = lastImage();
    EXPECT_EQ(image.size(), QSize(200, 100));
    EXPECT_EQ(image.pixelColor(100, 50), green);
}

TEST_F(SelectionOverlayX11Test, EscapeWritesNothingAndGivesThePointerBack)
{
    open(AppCommand::captureArea);
    EXPECT_TRUE(platform::PointerGrab::system().isHeld()) << "choosing takes the pointer";
    xdotool(moveTo({250, 150}) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} + moveTo({300, 200}));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    waitIdle();
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    EXPECT_TRUE(history.allMedia().isEmpty());
    EXPECT_EQ(overlaysOnScreen(), 0);
    EXPECT_FALSE(platform::PointerGrab::system().isHeld());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(SelectionOverlayX11Test, WindowModeCapturesTheClickedWindow)
{
    open(AppCommand::captureWindow);
    xdotool(moveTo({2400, 450}));
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    waitIdle();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u' ').toStdString();
    ASSERT_EQ(history.allMedia().size(), 1);
    // With its shadow, which the settings ask for unless told otherwise.
    const QMargins shadow = DropShadow::margins(1);
    const QImage image = lastImage();
    EXPECT_EQ(image.size(), QSize(400, 300).grownBy(shadow));
    EXPECT_EQ(image.pixelColor(QPoint(200, 150) + QPoint(shadow.left(), shadow.top())), green);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

// Each time on kept overlays that were asked to repaint while off the screen, as a toolbar their
// last selection hid or a change of theme asks, and with the pointer on the other screen: the
// overlay dragged on starts with nothing of its own to draw.
TEST_F(SelectionOverlayX11Test, AdjustingDimsAroundTheRectangleAndReturnCapturesIt)
{
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(testing::Message() << "showing " << showing);
        waitForKeptOverlays();
        for (OverlayWindow* overlay : keptOverlays())
            overlay->view().update();
        QCoreApplication::sendPostedEvents();
        xdotool(moveTo({3000, 900}));

        open(AppCommand::allInOne);
        drag({150, 120}, {250, 200}, {450, 280});
        EXPECT_TRUE(waitUntil([] { return !platform::PointerGrab::system().isHeld(); })) << "adjusting gives it back";
        // Adjusting: the frozen picture is dimmed around the rectangle and clear inside it.
        ASSERT_TRUE(waitForRootPixel(QPoint(200, 250), red));
        const QColor dimmedRed(int(red.red() * 0.6), int(red.green() * 0.6), int(red.blue() * 0.6));
        EXPECT_TRUE(waitUntil([&] { return near(rootPixel(QPoint(120, 110)), dimmedRed); }))
            << rootPixel(QPoint(120, 110)).name().toStdString();
        EXPECT_EQ(rootPixel(QPoint(149, 119)), QColor(Qt::white)) << "the top-left handle";
        EXPECT_TRUE(near(rootPixel(QPoint(3000, 900)), QColor(0, 0, 0))) << "the other screen is dimmed entirely";

        // Arrows move it by a point, Shift by ten; Return takes it.
        xdotool({QStringLiteral("key"), QStringLiteral("Right")});
        xdotool({QStringLiteral("key"), QStringLiteral("shift+Down")});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        waitIdle();
        ASSERT_EQ(history.allMedia().size(), showing);
        const QImage image = lastImage();
        ASSERT_EQ(image.size(), QSize(300, 160));
        EXPECT_EQ(image.pixelColor(0, 0), red) << "root (151, 130)";
        EXPECT_EQ(image.pixelColor(200, 100), blue) << "root (351, 230)";
    }
}

// Narrowed to one point, a rectangle's right corner bars reach back 14 points over what was its
// inside a moment before; the screen shows them whole.
TEST_F(SelectionOverlayX11Test, ARectangleNarrowedToOnePointShowsAllItsHandleBars)
{
    open(AppCommand::allInOne);
    drag({1000, 400}, {1100, 500}, {1200, 600});
    ASSERT_TRUE(waitUntil([] { return !platform::PointerGrab::system().isHeld(); }));
    drag({1200, 500}, {1100, 500}, {1001, 500});
    // Column 1000 and rows 400 to 599: the right corners' bars span columns 986 to 1003.
    for (const QPoint p : {QPoint(986, 398), QPoint(986, 601), QPoint(1003, 398), QPoint(1003, 601)})
        EXPECT_TRUE(waitUntil([&] { return rootPixel(p) == QColor(Qt::white); }))
            << p.x() << "," << p.y() << " is " << rootPixel(p).name().toStdString();
}

TEST_F(SelectionOverlayX11Test, TheNextSelectionShowsTheScreenAsItIsThenWithItsOwnToolbar)
{
    open(AppCommand::captureArea);
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    waitIdle();
    const QColor yellow(230, 200, 40);
    const auto cover = ExternalTestWindow::open(QRect(100, 100, 200, 200), yellow);
    ASSERT_TRUE(cover);
    ASSERT_TRUE(waitForRootPixel(QPoint(200, 200), yellow));
    xdotool(moveTo({1500, 900}));

    open(AppCommand::allInOne);
    EXPECT_TRUE(waitUntil([] { return rootPixel(QPoint(200, 200)).rgb() == QColor(230, 200, 40).rgb(); }))
        << "the frozen picture is the screen now, not the one of the last selection";
    drag({150, 120}, {250, 200}, {450, 280});
    const auto visibleToolbars = [] {
        int count = 0;
        for (QWidget* widget : QApplication::allWidgets())
            count += qobject_cast<AllInOneToolbar*>(widget) && widget->isVisible();
        return count;
    };
    EXPECT_TRUE(waitUntil([&] { return visibleToolbars() == 1; })) << visibleToolbars();
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    waitIdle();
    ASSERT_EQ(history.allMedia().size(), 1);
    const QImage image = lastImage();
    ASSERT_EQ(image.size(), QSize(300, 160));
    EXPECT_EQ(image.pixelColor(0, 0), yellow);
    EXPECT_EQ(image.pixelColor(200, 100), blue);
}

// A screen-sized overlay drawn twice per showing costs a second screen's worth of painting and of
// pixels sent to the server. Over the frozen picture, which the server fills in, each showing
// paints only the marks on it, and maps each window once. Over the live screen, with a compositing
// manager, new windows are painted whole once as they are mapped; kept ones stay mapped away from
// the screen, so they are painted only where the marks go and brought home without an exposure.
TEST_F(SelectionOverlayX11Test, EachShowingPaintsAndPutsEveryOverlayOnScreenOnce)
{
    struct Counter final : QObject {
        int wholeViewPaints = 0;
        qint64 viewPixels = 0;
        int windowPaints = 0;
        bool eventFilter(QObject* target, QEvent* event) override
        {
            if (event->type() != QEvent::Paint)
                return false;
            if (auto* view = qobject_cast<SelectionView*>(target)) {
                const QRegion& region = static_cast<QPaintEvent*>(event)->region();
                wholeViewPaints += region == QRegion(view->rect());
                for (const QRect& r : region)
                    viewPixels += qint64(r.width()) * r.height();
            }
            else if (auto* window = qobject_cast<QWindow*>(target); window && window->isVisible())
                windowPaints += qobject_cast<OverlayWindow*>(QWidget::find(window->winId())) != nullptr;
            return false;
        }
    } counter;
    // As a user's first selection comes, after the kept overlays are prepared.
    waitUntil([] { return false; }, std::chrono::milliseconds(1500));
    qApp->installEventFilter(&counter);
    xdotool(moveTo({1500, 900}));
    TestCompositor compositor;
    for (const bool compositing : {false, true}) {
        if (compositing) {
            ASSERT_TRUE(compositor.start(false));
        }
        for (int showing = 1; showing <= 2; ++showing) {
            SCOPED_TRACE(testing::Message() << (compositing ? "with" : "without") << " a compositor, showing " << showing);
            counter.wholeViewPaints = counter.windowPaints = 0;
            counter.viewPixels = 0;
            open(AppCommand::captureArea);
            // The compositor starts after the kept frozen windows were made: its first showing
            // makes translucent ones.
            const bool kept = !compositing || showing > 1;
            const int wholeViewPaints = kept ? 0 : 2;
            const int windowPaints = compositing && kept ? 0 : 2;
            // The showing's paints, however late a busy machine brings them, then a while for any
            // paint too many.
            waitUntil([&] {
                return counter.wholeViewPaints >= wholeViewPaints && counter.windowPaints >= windowPaints
                    && (!kept || counter.viewPixels > 0);
            });
            waitUntil([] { return false; }, std::chrono::milliseconds(500));
            EXPECT_EQ(counter.wholeViewPaints, wholeViewPaints);
            if (kept) {
                EXPECT_GT(counter.viewPixels, 0);
                EXPECT_LT(counter.viewPixels, 1920 * 1080 / 20);
            }
            EXPECT_EQ(counter.windowPaints, windowPaints);
            xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            waitIdle();
        }
    }
    ASSERT_TRUE(compositor.stop());
    qApp->removeEventFilter(&counter);
}

// The server fills a frozen overlay with its picture, and Qt's buffer holds what was painted
// there only where the view drew: anything else sent over it would show an earlier selection.
TEST_F(SelectionOverlayX11Test, TheScreenShowsTheFrozenPictureUnderTheMarksAtEveryShowingAndExposure)
{
    auto grabber = platform::x11::ShmScreenGrabber::connect();
    ASSERT_TRUE(grabber);
    const auto screen = [&] { return settledScreen(**grabber); };
    // Every pixel the view has not drawn on is the frozen picture's; what it drew is there too.
    const auto expectPictureUnderMarks = [&](const QImage& shown) {
        ASSERT_TRUE(controller);
        for (OverlayWindow* overlay : controller->overlays()) {
            const QImage& frozen = controller->backdrop(overlay->frame())->image;
            const QRegion drawn = overlay->view().drawn();
            const QPoint origin = overlay->geometry().topLeft();
            int differing = 0;
            for (int y = 0; y < frozen.height(); ++y)
                for (int x = 0; x < frozen.width(); ++x)
                    if (!drawn.contains(QPoint(x, y)))
                        differing += shown.pixel(origin + QPoint(x, y)) != frozen.pixel(x, y);
            EXPECT_EQ(differing, 0) << "on the overlay at " << origin.x();
        }
        const QRect label = controller->overlays().front()->view().drawn().boundingRect();
        EXPECT_NE(shown.copy(label), controller->backdrop(controller->overlays().front()->frame())->image.copy(label))
            << "the label is drawn over the picture";
    };
    xdotool(moveTo({1500, 900}));
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(testing::Message() << "showing " << showing);
        open(AppCommand::captureArea);
        const QImage shown = screen();
        expectPictureUnderMarks(shown);

        // A window of another client over the overlay, label included, that goes away again.
        xcb_connection_t* c = (*grabber)->connection();
        const xcb_window_t cover = xcb_generate_id(c);
        const uint32_t values[] = {0x000000, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, cover, (*grabber)->root(), 1300, 700, 500, 400, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, cover);
        xcb_flush(c);
        EXPECT_TRUE(waitForRootPixel(QPoint(1500, 900), Qt::black));
        xcb_destroy_window(c, cover);
        xcb_flush(c);
        EXPECT_EQ(screen(), shown) << "an exposure shows what was there";

        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        waitIdle();
    }
}

// Under a compositing manager a kept overlay waits mapped away from the screen with what it showed
// last: each showing must find that cleared, the dimming around an adjusted area too, and the
// picture it grabs must be the screen from before the overlay came, never the overlay itself.
TEST_F(SelectionOverlayX11Test, UnderACompositorEachShowingShowsTheLiveScreenWithOnlyItsOwnMarks)
{
    TestCompositor compositor;
    ASSERT_TRUE(compositor.start(false));
    auto grabber = platform::x11::ShmScreenGrabber::connect();
    ASSERT_TRUE(grabber);
    const auto screen = [&] { return settledScreen(**grabber); };
    struct Showing {
        QPoint pointer;
        bool onRememberedArea;
    };
    // The first showing makes the translucent windows, the others find them kept.
    for (const Showing showing : {Showing{{700, 500}, false}, Showing{{1300, 300}, true}, Showing{{1200, 300}, false},
                                  Showing{{300, 800}, false}}) {
        SCOPED_TRACE(testing::Message() << "pointer at " << showing.pointer.x() << "," << showing.pointer.y()
                                        << (showing.onRememberedArea ? ", on a remembered area" : ""));
        settings->modify([&](CaptureSettings& s) { s.rememberLastSelection = showing.onRememberedArea; });
        RememberedAreas::setLastArea(platform::Defaults::standard(), Rect(600, 400, 300, 200));
        xdotool(moveTo(showing.pointer));
        const QImage before = screen();
        open(AppCommand::captureArea);
        const QImage shown = screen();
        ASSERT_TRUE(controller);
        for (OverlayWindow* overlay : controller->overlays()) {
            const QRect place = overlay->geometry();
            ASSERT_EQ(controller->backdrop(overlay->frame())->image, before.copy(place))
                << "the overlay at " << place.x() << " grabbed the screen as it was before it";
            if (showing.onRememberedArea)
                continue;
            const SelectionView::Decorations drawn = overlay->view().decorations();
            int differing = 0;
            int marked = 0;
            for (int y = 0; y < place.height(); ++y) {
                for (int x = 0; x < place.width(); ++x) {
                    const QPoint p = place.topLeft() + QPoint(x, y);
                    const bool changed = shown.pixel(p) != before.pixel(p);
                    if (drawn.marks.contains(QPoint(x, y)) || drawn.area.contains(QPoint(x, y)))
                        marked += changed;
                    else
                        differing += changed;
                }
            }
            EXPECT_EQ(differing, 0) << "the overlay at " << place.x() << " shows the live screen beside its marks";
            EXPECT_EQ(marked > 0, place.contains(showing.pointer)) << "the label is drawn under the pointer only";
        }
        if (showing.onRememberedArea) {
            const QPoint far(1500, 900);
            EXPECT_LT(qGray(shown.pixel(far)), qGray(before.pixel(far))) << "around the area the screen is dimmed";
        }
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        waitIdle();
        // Kept mapped, an overlay that had the keyboard would go on taking what the user types.
        xcb_connection_t* c = (*grabber)->connection();
        const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
        ASSERT_TRUE(focus);
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<OverlayWindow*>(widget)) {
                EXPECT_NE(focus->focus, xcb_window_t(widget->winId())) << "a kept overlay has the keyboard";
            }
    }
    ASSERT_TRUE(compositor.stop());
}

// With the compositing manager running before the overlays are made, they are made translucent
// from the start. A new area being dragged shows on the live screen, the rest of the desktop as it
// is; an area opened on again dims everything around it.
TEST_F(SelectionOverlayX11Test, UnderACompositorStartedFirstADraggedAreaAndARememberedOneAreOnTheScreen)
{
    TestCompositor compositor;
    ASSERT_TRUE(compositor.start(true));
    makeCoordinator();
    ASSERT_TRUE(waitUntil(
        [] {
            return std::ranges::count_if(QApplication::topLevelWidgets(), [](QWidget* widget) {
                       auto* overlay = qobject_cast<OverlayWindow*>(widget);
                       return overlay && !overlay->showsFrozen() && overlay->isVisible() && !overlay->isOnScreen();
                   }) == 2;
        }))
        << "the overlays are kept translucent for the first selection";
    const QPoint inside(200, 200);
    const QPoint farAway(2400, 450);
    const auto blend = [](const QColor& below, const QColor& over, double alpha) {
        return QColor::fromRgbF(below.redF() * (1 - alpha) + over.redF() * alpha,
                                below.greenF() * (1 - alpha) + over.greenF() * alpha,
                                below.blueF() * (1 - alpha) + over.blueF() * alpha);
    };

    xdotool(moveTo({120, 120}));
    open(AppCommand::captureArea);
    xdotool(QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} + moveTo({180, 180}) + moveTo({260, 240}));
    EXPECT_TRUE(waitUntil([&] { return near(rootPixel(inside), blend(red, Qt::white, 0.12)); }))
        << "the dragged area is filled lightly over the live screen: " << rootPixel(inside).name().toStdString();
    EXPECT_TRUE(near(rootPixel(farAway), green)) << "dragging dims nothing: " << rootPixel(farAway).name().toStdString();
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    waitIdle();

    settings->modify([](CaptureSettings& s) { s.rememberLastSelection = true; });
    RememberedAreas::setLastArea(platform::Defaults::standard(), Rect(600, 400, 300, 200));
    open(AppCommand::captureArea);
    EXPECT_TRUE(waitUntil([&] { return near(rootPixel(farAway), blend(green, Qt::black, 0.4)); }))
        << "around the remembered area every screen is dimmed: " << rootPixel(farAway).name().toStdString();
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    waitIdle();

    ASSERT_TRUE(compositor.stop());
}

TEST_F(SelectionOverlayX11Test, RecordingAndScrollingSelectionsDrawOverThePictureOfTheScreen)
{
    for (const AppCommand command : {AppCommand::recordScreen, AppCommand::scrollingCapture}) {
        SCOPED_TRACE(int(command));
        open(command);
        EXPECT_TRUE(waitUntil([] { return looksRed(rootPixel(QPoint(200, 200))); }))
            << "without a compositor the overlay shows the frozen screen, not black: "
            << rootPixel(QPoint(200, 200)).name().toStdString();
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        waitIdle();
    }
}

// While an area is adjusted the pointer has four shapes: inside it, on a top or bottom edge, on a
// side edge, and at a corner or away from it; picking windows shows the camera. Each time on kept
// overlays, the first opened with the pointer inside the area; then while choosing, under the
// pointer grab, when no window of ours hears of the pointer.
TEST_F(SelectionOverlayX11Test, ThePointerShowsWhatAPressWillDo)
{
    settings->modify([](CaptureSettings& s) { s.rememberLastSelection = true; });
    const auto isCamera = [](const ShownCursor& shown) {
        return shown.image.size() == QSize(28, 24) && shown.hotSpot == QPoint(14, 12);
    };
    ShownCursor crosshair;
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(testing::Message() << "showing " << showing);
        // Root pixels 600–899 across and 480–679 down.
        RememberedAreas::setLastArea(platform::Defaults::standard(), Rect(600, 400, 300, 200));
        waitForKeptOverlays();
        xdotool(moveTo({750, 580}));
        open(AppCommand::captureArea);
        ASSERT_TRUE(controller);
        ASSERT_EQ(controller->phase(), SelectionController::Phase::adjusting);
        const auto shownAt = [&](QPoint p) {
            xdotool(moveTo(p));
            EXPECT_TRUE(waitUntil([&] { return controller && controller->mouse() == Point{double(p.x()), 1080.0 - p.y()}; }))
                << p.x() << "," << p.y();
            settle();
            return shownCursor();
        };
        const ShownCursor inside = shownAt({760, 590});
        const ShownCursor top = shownAt({750, 480});
        const ShownCursor side = shownAt({600, 580});
        const ShownCursor corner = shownAt({600, 480});
        const ShownCursor away = shownAt({200, 900});
        EXPECT_EQ(shownAt({750, 680}), top) << "the bottom edge";
        EXPECT_EQ(shownAt({900, 580}), side) << "the right edge";
        EXPECT_EQ(corner, away);
        const ShownCursor shapes[] = {inside, top, side, away};
        for (size_t i = 0; i < std::size(shapes); ++i)
            for (size_t j = i + 1; j < std::size(shapes); ++j)
                EXPECT_NE(shapes[i], shapes[j]) << "shapes " << i << " and " << j << " look the same";
        crosshair = away;

        xdotool({QStringLiteral("key"), QStringLiteral("space")});
        ASSERT_TRUE(waitUntil([&] { return controller && controller->windowMode(); }));
        EXPECT_TRUE(waitUntil([&] { return isCamera(shownCursor()); })) << "picking windows";
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        waitIdle();
    }

    open(AppCommand::captureWindow);
    ASSERT_TRUE(platform::PointerGrab::system().isHeld());
    EXPECT_TRUE(waitUntil([&] { return isCamera(shownCursor()); })) << "picking windows";
    xdotool({QStringLiteral("key"), QStringLiteral("space")});
    ASSERT_TRUE(waitUntil([&] { return controller && !controller->windowMode(); }));
    EXPECT_TRUE(waitUntil([&] { return shownCursor() == crosshair; })) << "choosing an area";
}

// Each time on kept overlays, shown again without Qt's showing, after another window took the
// keyboard later than anything this process saw.
TEST_F(SelectionOverlayX11Test, AnOverlayOpenedOnARememberedAreaTakesTheDigitsTypedIntoItsSizeField)
{
    settings->modify([](CaptureSettings& s) { s.rememberLastSelection = true; });
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(testing::Message() << "showing " << showing);
        RememberedAreas::setLastArea(platform::Defaults::standard(), Rect(600, 400, 300, 200));
        waitForKeptOverlays();
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(far->windowID())});

        open(AppCommand::allInOne);
        AllInOneToolbar* toolbar = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (toolbar = visibleWidget<AllInOneToolbar>()) != nullptr; }));
        QLineEdit* width = toolbar->widthField();
        EXPECT_TRUE(waitUntil([] { return qobject_cast<OverlayWindow*>(QApplication::activeWindow()) != nullptr; }))
            << "the overlay has the keyboard as soon as it opens adjusting";
        const QPoint field = width->mapToGlobal(width->rect().center());
        xdotool(moveTo(field) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(waitUntil([&] { return width->hasFocus(); }));
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        xdotool({QStringLiteral("type"), QStringLiteral("321")});
        EXPECT_TRUE(waitUntil([&] { return width->text() == QStringLiteral("321"); })) << width->text().toStdString();
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        waitIdle();
    }
}

// Space, the arrows and the rest are typed into a size field; Return applies what it holds, which
// with a leading space is nothing, and gives the keys back to the area.
TEST_F(SelectionOverlayX11Test, KeysTypedIntoASizeFieldStayInIt)
{
    settings->modify([](CaptureSettings& s) { s.rememberLastSelection = true; });
    const Rect remembered(600, 400, 300, 200);
    RememberedAreas::setLastArea(platform::Defaults::standard(), remembered);
    open(AppCommand::allInOne);
    ASSERT_TRUE(controller);
    AllInOneToolbar* toolbar = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (toolbar = visibleWidget<AllInOneToolbar>()) != nullptr; }));
    QLineEdit* width = toolbar->widthField();
    xdotool(moveTo(width->mapToGlobal(width->rect().center())) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return width->hasFocus(); }));

    const auto key = [](const char* name) { xdotool({QStringLiteral("key"), QString::fromLatin1(name)}); };
    key("ctrl+a");
    xdotool({QStringLiteral("type"), QStringLiteral("30")});
    key("Left");
    xdotool({QStringLiteral("type"), QStringLiteral("5")});
    key("Up");
    key("shift+Down");
    key("Home");
    key("space");
    EXPECT_TRUE(waitUntil([&] { return width->text() == QStringLiteral(" 350"); })) << width->text().toStdString();
    EXPECT_FALSE(controller->windowMode());
    EXPECT_EQ(controller->selection(), remembered) << "neither moved nor dropped";

    key("Return");
    EXPECT_TRUE(waitUntil([&] { return !width->hasFocus(); }));
    EXPECT_EQ(width->text(), QStringLiteral("300")) << "a leading space is no number";
    EXPECT_EQ(controller->selection(), remembered);
    key("Left");
    EXPECT_TRUE(waitUntil([&] { return controller->selection() == remembered.offsetBy(-1, 0); }))
        << "the arrows move the area again";
}

TEST_F(SelectionOverlayX11Test, TheSaveAreaPromptShowsAboveTheOverlayAndGivesItTheKeyboardBack)
{
    settings->modify([](CaptureSettings& s) { s.rememberLastSelection = true; });
    const Rect remembered(2200, 300, 400, 250);
    RememberedAreas::setLastArea(platform::Defaults::standard(), remembered);
    open(AppCommand::allInOne);
    ASSERT_TRUE(controller);
    ASSERT_TRUE(waitUntil([] { return qobject_cast<OverlayWindow*>(QApplication::activeWindow()) != nullptr; }));

    bool promptSeen = false;
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* prompt = visibleWidget<SavedAreaNamePrompt>();
        if (!prompt || !prompt->isActiveWindow())
            return;
        // The prompt's own background, where the overlay would show the dimmed picture.
        const QPoint inside = prompt->geometry().topLeft() + QPoint(4, 4);
        if (rootPixel(inside) != prompt->palette().window().color())
            return;
        poll.stop();
        promptSeen = true;
        EXPECT_TRUE(QRect(1920, 0, 1920, 1080).contains(prompt->geometry())) << "on the screen of the area";
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        xdotool({QStringLiteral("type"), QStringLiteral("Desk")});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    });
    poll.start();
    QTimer::singleShot(0, controller.data(), [this] { controller->saveArea(); });
    const auto saved = [] {
        return std::ranges::any_of(SavedAreasStore::shared().list().areas(),
                                   [](const SavedArea& area) { return area.name == QStringLiteral("Desk"); });
    };
    ASSERT_TRUE(waitUntil(saved));
    EXPECT_TRUE(promptSeen);
    EXPECT_TRUE(waitUntil([] {
        auto* overlay = qobject_cast<OverlayWindow*>(QApplication::activeWindow());
        return overlay && overlay->frame() == Rect(1920, 0, 1920, 1080);
    })) << "the overlay of the saved area has the keyboard again";
    EXPECT_TRUE(controller && controller->isRunning());
}

TEST_F(SelectionOverlayX11Test, AllInOneRecordOpensARecordingSelectionOnTheAreaThatStartsOrCancels)
{
    for (const bool start : {false, true}) {
        SCOPED_TRACE(start);
        open(AppCommand::allInOne);
        drag({150, 120}, {250, 200}, {450, 280});
        AllInOneToolbar* toolbar = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (toolbar = visibleWidget<AllInOneToolbar>()) != nullptr; }));
        toolbar->findChild<QToolButton*>(QStringLiteral("Recording"))->click();

        RecordToolbar* recordBar = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (recordBar = visibleWidget<RecordToolbar>()) != nullptr; }));
        ASSERT_TRUE(controller && controller->purpose() == SelectionPurpose::recording);
        EXPECT_EQ(controller->selection(), Rect(150, 800, 300, 160)) << "the first selection's area";
        EXPECT_TRUE(looksRed(rootPixel(QPoint(200, 200)))) << "drawn over the picture of the screen";
        if (start)
            recordBar->findChild<QPushButton*>(QStringLiteral("recordVideo"))->click();
        else
            xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        waitIdle();
    }
    EXPECT_EQ(recorded, std::vector<Rect>{Rect(150, 800, 300, 160)});
}

TEST_F(SelectionOverlayX11Test, ADragBegunRightAfterTheHotKeyRecordsTheAreaDragged)
{
    // The capture first: no capture starts while a recording runs.
    for (const AppCommand command : {AppCommand::captureArea, AppCommand::recordScreen}) {
        SCOPED_TRACE(AppCommands::rawValue(command).toStdString());
        // Made whole while the screens are still being pictured, before any overlay can show.
        coordinator->perform(command);
        drag({2300, 400}, {2400, 450}, {2500, 500});
        if (command == AppCommand::recordScreen) {
            ASSERT_TRUE(waitUntil([this] { return controller && controller->phase() == SelectionController::Phase::adjusting; }));
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        }
        waitIdle();
    }
    EXPECT_EQ(recorded, std::vector<Rect>{Rect(2300, 580, 200, 100)});
    ASSERT_EQ(history.allMedia().size(), 1);
    EXPECT_EQ(lastImage().size(), QSize(200, 100));
    EXPECT_FALSE(platform::PointerGrab::system().isHeld());
}

TEST_F(SelectionOverlayX11Test, TheCaptureButtonOfTheLastAreaBarCapturesTheRememberedArea)
{
    settings->modify([](CaptureSettings& s) { s.rememberLastSelection = true; });
    RememberedAreas::setLastArea(platform::Defaults::standard(), Rect(150, 800, 300, 160));
    open(AppCommand::captureArea);
    CaptureLastAreaBar* bar = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (bar = visibleWidget<CaptureLastAreaBar>()) != nullptr; }));
    bar->findChild<QPushButton*>(QStringLiteral("capture"))->click();
    waitIdle();
    ASSERT_EQ(history.allMedia().size(), 1);
    const QImage image = lastImage();
    ASSERT_EQ(image.size(), QSize(300, 160));
    EXPECT_EQ(image.pixelColor(0, 0), red);
    EXPECT_EQ(image.pixelColor(200, 100), blue);
}

TEST_F(SelectionOverlayX11Test, DesktopIconCoversJoinEveryDesktopAndStandAroundAFullScreenCapture)
{
    settings->modify([](CaptureSettings& s) { s.hideDesktopIconsWhileCapturing = true; });
    DesktopIconsController& icons = coordinator->desktopIcons();
    icons.wallpaper = [] { return Wallpaper::color(QStringLiteral("#FF8000")); };
    const QColor orange(255, 128, 0);
    QStringList desktops;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!desktops.isEmpty() || icons.windowIDs().empty())
            return;
        for (const quint32 cover : icons.windowIDs()) {
            QProcess xprop;
            xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(cover), QStringLiteral("_NET_WM_DESKTOP")});
            xprop.waitForFinished();
            desktops.append(QString::fromLatin1(xprop.readAllStandardOutput()).trimmed());
        }
    });
    watch.start();
    xdotool(moveTo({1000, 500}));
    coordinator->perform(AppCommand::captureFullscreen);
    waitIdle();
    watch.stop();
    ASSERT_EQ(desktops.size(), 2) << "one cover for each screen while the capture ran";
    for (const QString& desktop : desktops)
        EXPECT_TRUE(desktop.endsWith(QStringLiteral("4294967295"))) << desktop.toStdString();
    EXPECT_TRUE(icons.windowIDs().empty()) << "the covers went after the capture";
    ASSERT_EQ(history.allMedia().size(), 1);
    EXPECT_EQ(lastImage().pixelColor(1000, 900), orange) << "the bare desktop is the cover's";
    EXPECT_FALSE(near(rootPixel(QPoint(1000, 900)), orange)) << "and bare again after the capture";
}
