// ctest-labels: x11
#include "CaptureKit/CaptureSettings.h"
#include "CaptureKit/DropShadow.h"
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Platform/DesktopCompositing.h"
#include "Platform/WindowHints.h"
#include "Quillmark/QuickAccess/PinController.h"
#include "Quillmark/QuickAccess/PinnedImageView.h"
#include "Quillmark/QuickAccess/PinnedWindow.h"
#include "support/DarkEdges.h"
#include "support/KeyboardTesting.h"
#include "support/TestCompositor.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// Exercises pins, the floating windows that PinController opens for pictures, from first placement
// through resizing, dragging, locking and saving to their shadow. The fixture swaps the
// controller's environment hooks for its own fields, so a test chooses the screens and the save
// path and reads back the errors reported. Frames are in points with y growing upwards, and
// placed() turns them into Qt's coordinates. Tests that use the real pointer first wait until the
// window has settled there, and they see a pin close when a QPointer to it turns null.
const platform::Screen retina{Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 875), 2, QStringLiteral("retina")};

// RGB32 has no transparency, so pixels read back from the screen can be compared with the colour
// exactly.
QImage filled(int width, int height, QColor color = Qt::darkMagenta)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Searches depth first, comparing an entry's own text before its submenu's entries, and returns
// the first exact match. It gives null when nothing matches, and the callers here use the result
// unchecked, so a renamed menu entry crashes the test rather than failing an expectation.
QAction* findAction(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction* inner = findAction(*action->menu(), text))
                return inner;
    }
    return nullptr;
}

// The move and what follows go into one xdotool command, so the button acts where the pointer has
// just been put. The point is in root window pixels, which is why callers pass the window's real
// geometry.
bool xdotoolAt(QPoint point, const QStringList& then)
{
    return xdotool(QStringList{QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())} + then);
}

class PinControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read at each call, so a test may replace or clear the screens after SetUp and the next
        // pin follows the change.
        pins.environment.screens = [this] { return screens; };
        pins.environment.pointer = [] { return Point{100, 100}; };
        pins.environment.present = [this](const CaptureError& error, QWidget*) {
            errors << error.message;
            errorTitles << error.title;
        };
        // An empty savePath stands for a cancelled dialog. The suggested path is noted in either
        // case.
        pins.environment.chooseSaveLocation = [this](QWidget*, const QString& suggested) {
            suggestions << suggested;
            return savePath;
        };
    }

    PinnedWindow& pinOf(QImage image)
    {
        // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function with a
        // result. The newest pin is the last of windows(), and the reference is good only until
        // that pin closes; tests that close it hold a QPointer instead.
        EXPECT_TRUE(pins.pin(image, true, true, false));
        return *pins.windows().back();
    }
    // Shown where it was placed: the window system reports the final position a moment after mapping.
    bool settled(PinnedWindow& window, const QRect& placed) const
    {
        return window.isVisible() && window.windowHandle()->isExposed() && window.geometry() == placed;
    }
    // The expected place without any shadow margin. Halves of a point are rounded here, as window
    // geometry is whole pixels.
    QRect placed(const PinnedWindow& window) const { return pins.environment.toQt(window.frame()).toRect(); }
    static void wheel(PinnedWindow& window, QPoint angle, QPoint pixels)
    {
        // The event goes straight to the picture view, without the window system, so angle and
        // pixel deltas can be given exactly and apart from each other.
        auto* view = window.findChild<PinnedImageView*>();
        QWheelEvent event(QPointF(5, 5), QPointF(window.geometry().topLeft() + QPoint(5, 5)), pixels, angle, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &event);
    }

    std::vector<platform::Screen> screens{retina};
    std::optional<QString> savePath;
    QStringList suggestions;
    QStringList errors;
    QStringList errorTitles;
    // Declared last and therefore destroyed first, while the fields its hooks use through the
    // captured fixture still exist.
    PinController pins;
};

TEST_F(PinControllerTest, ANewPinIsCentredAtMostItsPointSizeAndSixtyPercentOfTheScreen)
{
    // At scale 2 the picture measures 2000 × 1500 points. Sixty percent of the visible 1440 × 875
    // is 864 × 525, so the height decides: a factor of 0.35 gives 700 × 525, centred at (1440 -
    // 700) / 2 = 370 and (875 - 525) / 2 = 175.
    EXPECT_EQ(PinController::initialFrame(QSize(4000, 3000), retina), Rect(370, 175, 700, 525));
    // 150 × 100 points fit well within the limit, and a small picture is not enlarged. The centre
    // is that of the visible frame, 437.5 high, not of the whole screen.
    EXPECT_EQ(PinController::initialFrame(QSize(300, 200), retina), Rect(645, 387.5, 150, 100));
    EXPECT_EQ(PinController::initialFrame(QSize(3024, 1964), platform::Screen{Rect(0, 0, 4000, 3000), Rect(0, 0, 4000, 3000), 2, {}}),
              Rect(2000 - 756, 1500 - 491, 1512, 982));

    // No picture, or nowhere to put it: nothing is pinned.
    EXPECT_FALSE(pins.pin(QImage(), true, true, false));
    EXPECT_FALSE(pins.pin(QImage(0, 10, QImage::Format_RGB32), true, true, false));
    screens.clear();
    EXPECT_FALSE(pins.pin(filled(10, 10), true, true, false));
    EXPECT_TRUE(pins.windows().isEmpty());
}

// What a screen change may leave a floating window in: the window meets no screen and comes back
// the least way into the visible frame of the nearest one.
TEST(StrandedPanel, ComesBackTheLeastWayOntoTheNearestScreen)
{
    // The primary's lowest 30 points belong to a panel, so a window brought back from below stops
    // at y 30, not 0.
    std::vector<platform::Screen> screens{{Rect(0, 0, 1920, 1080), Rect(0, 30, 1920, 1050), 1, QStringLiteral("primary")},
                                          {Rect(1920, 0, 1280, 1024), Rect(1920, 0, 1280, 1024), 1, QStringLiteral("right")}};
    PanelEnvironment desktop;
    desktop.screens = [&] { return screens; };
    const struct {
        const char* name;
        Rect frame;
        Rect kept;
    } cases[] = {
        {"meeting a screen by a little", Rect(3190, 500, 300, 200), Rect(3190, 500, 300, 200)},
        {"only touching the right screen's edge", Rect(3200, 100, 300, 200), Rect(2900, 100, 300, 200)},
        {"far beyond the right screen", Rect(6000, 500, 300, 200), Rect(2900, 500, 300, 200)},
        {"below the primary, above its panel after", Rect(100, -900, 300, 200), Rect(100, 30, 300, 200)},
        {"above and left of both", Rect(-500, 1500, 300, 200), Rect(0, 880, 300, 200)},
        {"larger than the screen, its top-left corner shown", Rect(5000, 0, 2000, 1200), Rect(1920, -176, 2000, 1200)},
    };
    // A window that overlaps a screen by 10 points (3190 to 3200) stays, while one that starts at
    // 3200 shares no area and moves to 3200 - 300 = 2900. An axis that already fits keeps its
    // value, as y 500 does. A window too large for the screen is aligned by its top-left corner,
    // so its y is 1024 - 1200 = -176.
    for (const auto& c : cases)
        EXPECT_EQ(desktop.keptOnScreen(c.frame), c.kept) << c.name;
    screens.clear();
    EXPECT_EQ(desktop.keptOnScreen(Rect(6000, 500, 300, 200)), Rect(6000, 500, 300, 200)) << "no screen at all";
}

TEST_F(PinControllerTest, ThePinResizesAboutItsCentreWithinItsWidthBounds)
{
    PinnedWindow& pin = pinOf(filled(4000, 3000));
    EXPECT_EQ(pin.frame(), Rect(370, 175, 700, 525));
    ASSERT_TRUE(waitUntil([&] { return pin.isVisible(); }));

    // The width becomes 700 × 1.05 = 735 and the left edge 720 - 367.5 = 352.5, so the centre
    // stays where it was.
    wheel(pin, QPoint(0, 120), QPoint());
    EXPECT_EQ(pin.frame(), Rect(352.5, 161.875, 735, 551.25)) << "one notch grows it by 5%";
    // A notch back multiplies by 0.95 instead of dividing by 1.05, so up and down do not cancel
    // out: 735 becomes 698.25, not 700.
    wheel(pin, QPoint(0, -120), QPoint());
    wheel(pin, QPoint(0, 0), QPoint(0, 10));
    EXPECT_NEAR(pin.frame().width(), 735 * 0.95 * 1.05, 1e-9) << "a precise delta of 10 is 5% as well";
    EXPECT_NEAR(pin.frame().midX(), 720, 1e-9);
    EXPECT_NEAR(pin.frame().midY(), 437.5, 1e-9);

    // The width is held between 60 and 4000 points and the height follows the picture's 4:3, hence
    // 60 × 45 and 4000 × 3000.
    pin.resizeBy(0.01);
    EXPECT_EQ(pin.frame().size, (Size{60, 45}));
    pin.resizeBy(-3);
    EXPECT_EQ(pin.frame().size, (Size{60, 45})) << "a negative factor gives the smallest width";
    pin.resizeBy(1000);
    EXPECT_EQ(pin.frame().size, (Size{4000, 3000}));
}

TEST_F(PinControllerTest, ActualSizeUsesTheScreensScaleAndKeepsTheBottomLeftCorner)
{
    // At scale 1 a pixel is a point, so the actual size is the full 5000 × 1000.
    screens = {platform::Screen{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1080), 1, {}}};
    PinnedWindow& pin = pinOf(filled(5000, 1000));
    const Rect before = pin.frame();
    pin.actualSize();
    EXPECT_EQ(pin.frame(), Rect(before.origin, Size{5000, 1000})) << "wider than resizing allows";
    // 5000 × 1.05 would be 5250; resizing brings it back under its cap of 4000, which makes this
    // pin smaller although the factor asks for more.
    pin.resizeBy(1.05);
    EXPECT_EQ(pin.frame().width(), 4000);
}

TEST_F(PinControllerTest, DraggingMovesThePinAndADoubleClickClosesOnlyIt)
{
    // xdotool moves the real pointer, so the pins have to be placed on the real screens instead of
    // the made-up one.
    screens = platform::Screens::all();
    PinnedWindow& first = pinOf(filled(300, 200, Qt::red));
    QPointer<PinnedWindow> second = &pinOf(filled(300, 200, Qt::blue));
    const QRect where = placed(*second);
    ASSERT_TRUE(waitUntil([&] { return settled(*second, where); }));
    const QPoint start = second->geometry().topLeft();
    const QPoint grab = second->geometry().center();
    // The drag is done in two moves with a wait between them, so the window is already following
    // the pointer when the second move and the release arrive.
    ASSERT_TRUE(xdotoolAt(grab, {QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                 QString::number(grab.x() + 60), QString::number(grab.y() + 40)}));
    ASSERT_TRUE(waitUntil([&] { return second->geometry().topLeft() != start; }));
    xdotool({QStringLiteral("mousemove"), QString::number(grab.x() + 120), QString::number(grab.y() + 80), QStringLiteral("mouseup"),
             QStringLiteral("1")});
    // The whole way from the grab counts, 120 and 80. A drag that lost its first few pixels to a
    // start threshold would end short of this.
    ASSERT_TRUE(waitUntil([&] { return second->geometry().topLeft() == start + QPoint(120, 80); }))
        << second->geometry().x() << "," << second->geometry().y();

    ASSERT_TRUE(xdotoolAt(second->geometry().center(), {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                                                        QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil([&] { return !second; }));
    ASSERT_EQ(pins.windows().size(), 1);
    EXPECT_EQ(pins.windows().front(), &first);
}

// The picture inside a pin takes the press for its drag; the pin must still take the keyboard on
// that first press, so that the keys its menu names reach it. Locked, it lets the mouse through
// but still hears the keys while it has the focus.
TEST_F(PinControllerTest, TheFirstPressOnAPinDragsItAndGivesItTheKeyboardWhichALockedPinKeeps)
{
    screens = platform::Screens::all();
    const struct {
        const char* closing;
        bool locked;
    } cases[] = {{"Escape", false}, {"ctrl+w", false}, {"Escape", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.closing) + (c.locked ? " locked" : ""));
        QPointer<PinnedWindow> pin = &pinOf(filled(300, 200));
        const QRect where = placed(*pin);
        ASSERT_TRUE(waitUntil([&] { return settled(*pin, where); }));
        const QPoint start = pin->geometry().topLeft();
        const QPoint grab = pin->geometry().center();
        ASSERT_TRUE(xdotoolAt(grab, {QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                                     QStringLiteral("--sync"), QString::number(grab.x() + 40), QString::number(grab.y() + 30),
                                     QStringLiteral("mouseup"), QStringLiteral("1")}));
        EXPECT_TRUE(waitUntil([&] { return pin->geometry().topLeft() == start + QPoint(40, 30); })) << "the press dragged";
        // A key typed by xdotool goes to whichever window has the focus, so the pin must be active
        // before the key is sent.
        ASSERT_TRUE(waitUntil([&] { return pin->isActiveWindow(); }));
        // Locked only after the press, because a locked pin lets the mouse through and could not
        // gain the keyboard this way.
        if (c.locked)
            findAction(*pin->menu(), L("Lock (click through)"))->trigger();
        syncWithDisplay();
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QString::fromLatin1(c.closing)}));
        EXPECT_TRUE(waitUntil([&] { return !pin; })) << "the key reached the pin";
    }
}

TEST_F(PinControllerTest, ALockedPinLetsClicksThroughUntilCtrlAndAltAreHeld)
{
    screens = platform::Screens::all();
    Qt::KeyboardModifiers held;
    // The test sets the held keys through this variable rather than pressing them, so no real
    // modifier can get stuck or change what xdotool's clicks mean.
    pins.heldModifiers = [&] { return held; };
    QPointer<PinnedWindow> pin = &pinOf(filled(300, 200));
    const QRect where = placed(*pin);
    ASSERT_TRUE(waitUntil([&] { return settled(*pin, where); }));
    auto menu = pin->menu();
    findAction(*menu, L("Lock (click through)"))->trigger();
    EXPECT_TRUE(pin->isLocked());
    EXPECT_FALSE(pin->isReachable());

    const QPoint centre = pin->geometry().center();
    ASSERT_TRUE(xdotoolAt(centre, {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")}));
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives a
    // double click that did reach the pin time to close it.
    QTest::qWait(400);
    ASSERT_TRUE(pin) << "the double click went through to what lies beneath";

    // The keys other programs click and scroll with, and the usual layout switches, leave the
    // clicks to the window beneath.
    for (const Qt::KeyboardModifiers keys : {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                             Qt::KeyboardModifiers(Qt::AltModifier), Qt::ControlModifier | Qt::ShiftModifier,
                                             Qt::AltModifier | Qt::ShiftModifier}) {
        held = keys;
        // The modifiers are polled, so a wait of three intervals lets the controller see the new
        // keys before the pin is checked for still being unreachable.
        QTest::qWait(3 * PinController::unlockPollMs);
        EXPECT_FALSE(pin->isReachable()) << keys.toInt();
    }

    held = Qt::ControlModifier | Qt::AltModifier;
    const bool reachable = waitUntil([&] { return pin->isReachable(); });
    // The click must not overtake the change that lets the pin take the mouse again, or it would
    // still fall through.
    syncWithDisplay();
    xdotoolAt(centre, {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")});
    const bool closed = waitUntil([&] { return !pin; });
    EXPECT_TRUE(reachable);
    EXPECT_TRUE(closed) << "holding the keys makes a locked pin closable";
}

TEST_F(PinControllerTest, MenuChangesOpacityCopiesAndClosesAndEscapeCloses)
{
    PinnedWindow& pin = pinOf(filled(64, 48, Qt::green));
    auto menu = pin.menu();
    EXPECT_TRUE(findAction(*menu, QStringLiteral("100%"))->isChecked());
    findAction(*menu, QStringLiteral("50%"))->trigger();
    EXPECT_NEAR(pin.windowOpacity(), 0.5, 0.01) << "the window system keeps eight bits of it";
    // The menu is fetched again after the change, and the check marks are read from this new one.
    menu = pin.menu();
    EXPECT_TRUE(findAction(*menu, QStringLiteral("50%"))->isChecked());
    EXPECT_FALSE(findAction(*menu, QStringLiteral("100%"))->isChecked());

    findAction(*menu, L("Copy"))->trigger();
    // QImage's comparison takes the format into account too, and the clipboard may hand the
    // picture back in another one.
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), pin.image());

    QPointer<PinnedWindow> escaped = &pinOf(filled(20, 20));
    // Sent directly to the widget, so this pin needs no focus; that real keys arrive is tested
    // with xdotool above.
    QTest::keyClick(escaped.data(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !escaped; }));
    findAction(*menu, L("Close"))->trigger();
    EXPECT_TRUE(waitUntil([&] { return pins.windows().isEmpty(); }));
}

TEST_F(PinControllerTest, ItsSaveDialogAndAlertsStandAboveIt)
{
    // The fixture's recording hooks give way to the real dialogs here, since their place in the
    // window stack is what counts.
    pins.environment.chooseSaveLocation = &PanelEnvironment::askSaveLocation;
    pins.environment.present = &PanelEnvironment::presentAlert;
    const QColor magenta(220, 30, 200);
    // At scale 2 the pin covers 600 × 450 points in the middle of the screen, in a colour that a
    // dialog is not expected to show.
    PinnedWindow& pin = pinOf(filled(1200, 900, magenta));
    ASSERT_TRUE(waitUntil([&] { return settled(pin, placed(pin)); }));
    const QPoint middle = pin.geometry().center();
    ASSERT_TRUE(waitForRootPixel(middle, magenta));
    const struct {
        const char* name;
        std::function<void()> open;
    } dialogs[] = {
        {"the save dialog", [&] { pin.saveImage(); }},
        {"an alert", [&] { pins.environment.present(CaptureError(QStringLiteral("Disk full")), &pin); }},
    };
    for (const auto& dialog : dialogs) {
        SCOPED_TRACE(dialog.name);
        bool shownAbove = false;
        // Looked for until the dialog runs, then answered.
        QTimer answer;
        // Both dialogs block in an event loop of their own, so the check has to run from a timer
        // that was started before they open.
        answer.setInterval(50);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* shown = QApplication::activeModalWidget();
            if (!shown || !shown->windowHandle()->isExposed())
                return;
            // Stopped before the wait below, which processes events and would otherwise let the
            // timer enter this handler again.
            answer.stop();
            // Where the two overlap, the one on top shows.
            const QRect overlap = shown->frameGeometry() & pin.geometry();
            // Without an overlap the pixels could not tell which window is on top, so that counts
            // as a failure too.
            shownAbove = !overlap.isEmpty()
                      && waitUntil([&] { return rootPixel(overlap.center()) != magenta; }, std::chrono::milliseconds(3000));
            // Rejecting ends the blocking call, and for the save dialog it means that no file is
            // written.
            static_cast<QDialog*>(shown)->done(QDialog::Rejected);
        });
        answer.start();
        dialog.open();
        EXPECT_TRUE(shownAbove);
        EXPECT_TRUE(waitForRootPixel(middle, magenta)) << "the pin is on top again once the dialog has gone";
    }
}

TEST_F(PinControllerTest, SaveOffersThePinnedNameInTheSaveFolder)
{
    const QString saveFolder = isolatedPath(QStringLiteral("Pin saves"));
    // The folder is stored in the settings before saving. With savePath unset the chooser counts
    // as cancelled, so the suggestion is noted but no file is written.
    CaptureSettings(QUrl::fromLocalFile(saveFolder)).save(platform::Defaults::standard());
    pinOf(filled(64, 48)).saveImage();
    EXPECT_EQ(suggestions, QStringList{saveFolder + QStringLiteral("/Pinned.png")});
}

TEST_F(PinControllerTest, SaveWritesTheFormatOfTheNameAtomicallyAndReportsFailure)
{
    QTemporaryDir folder;
    PinnedWindow& pin = pinOf(filled(64, 48, Qt::yellow));
    // The first bytes identify the format actually written, whatever the file is called. A file
    // that cannot be opened gives an empty result, which matches neither signature.
    const auto head = [](const QString& path) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.read(4);
    };
    // The upper-case suffix checks that the format is found regardless of case, and the old
    // content that an existing file is replaced.
    const QString jpeg = folder.filePath(QStringLiteral("pin.JPG"));
    QFile old(jpeg);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    savePath = jpeg;
    pin.saveImage();
    EXPECT_EQ(head(jpeg).left(2), QByteArray("\xFF\xD8"));
    // A name without a suffix is saved as PNG, and the path stays as given, with nothing appended.
    savePath = folder.filePath(QStringLiteral("pin"));
    pin.saveImage();
    EXPECT_EQ(head(*savePath), QByteArray("\x89PNG"));
    EXPECT_TRUE(errors.isEmpty());

    savePath = folder.filePath(QStringLiteral("pin.unknownformat"));
    pin.saveImage();
    EXPECT_FALSE(QFile::exists(*savePath));
    savePath = folder.filePath(QStringLiteral("missing/pin.png"));
    pin.saveImage();
    // One error for the unknown format and one for the missing folder. The count is asserted
    // because errors[1] is read next.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[1].contains(QStringLiteral("pin.png")));
    EXPECT_TRUE(errors[1].contains(L("the folder doesn’t exist"))) << errors[1].toStdString();
    EXPECT_EQ(errorTitles, QStringList(2, L("Save failed"))) << "nothing was being captured";

    savePath.reset();
    pin.saveImage();
    EXPECT_EQ(errors.size(), 2) << "cancelled";
}

// What lies below the pins: a window of one colour that counts the clicks it gets.
class Backdrop final : public QWidget {
public:
    explicit Backdrop(QColor color)
        : QWidget(nullptr, Qt::FramelessWindowHint)
        , m_color(color)
    {
    }
    int clicks = 0;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }
    // QWidget passes a double click on to this handler by default, so a press that follows another
    // quickly is counted as well.
    void mousePressEvent(QMouseEvent*) override { ++clicks; }

private:
    QColor m_color;
};

// A pin casts its shadow in a margin of its own window, under a compositing manager only, the
// margin reaching further below it than above; a click on the margin reaches what lies below.
// Without the shadow the desktop shows right beside the pin.
TEST_F(PinControllerTest, APinCastsItsShadowUnderACompositorAndClicksOnItGoThrough)
{
    const QColor green(40, 170, 70);
    Backdrop backdrop(green);
    backdrop.setGeometry(0, 0, 1920, 1080);
    // What a pin gives up shows green at once, filled by the server rather than by a repaint.
    platform::WindowHints::system().fillByServer(backdrop, green);
    backdrop.show();
    ASSERT_TRUE(waitForRootPixel(QPoint(960, 900), green));
    // Connected ahead of time, so that the picture taken right after the compositor stops is not
    // delayed by opening a connection.
    auto grabber = RootGrabber::connect();
    ASSERT_TRUE(grabber);

    const auto pinWith = [&](bool shadow) -> PinnedWindow& {
        EXPECT_TRUE(pins.pin(filled(400, 300), true, shadow, false));
        return *pins.windows().back();
    };
    // A shadow is asked for, yet the window must settle at the bare picture's size, because no
    // compositor is running yet.
    PinnedWindow& bare = pinWith(true);
    EXPECT_TRUE(waitUntil([&] { return settled(bare, placed(bare)); })) << "no margin without a compositor";
    bare.close();

    TestCompositor compositor;
    ASSERT_TRUE(compositor.start(true));
    for (const bool shadow : {true, false}) {
        SCOPED_TRACE(shadow ? "with its shadow" : "without");
        PinnedWindow& pin = pinWith(shadow);
        const QRect picture = placed(pin);
        const QMargins margins = shadow ? DropShadow::margins(1) : QMargins();
        ASSERT_TRUE(waitUntil([&] { return settled(pin, picture.marginsAdded(margins)); }));
        ASSERT_TRUE(waitForRootPixel(picture.center(), QColor(Qt::darkMagenta)));
        // QRect::bottom() is the last row inside, so bottom() + 2 and top() - 2 are both the
        // second row outside. At equal distances the two shades can be compared.
        const QPoint below(picture.center().x(), picture.bottom() + 2);
        const QPoint above(picture.center().x(), picture.top() - 2);
        if (!shadow) {
            EXPECT_EQ(rootPixel(below), green);
            EXPECT_EQ(rootPixel(above), green);
            pin.close();
            continue;
        }
        // With the desktop's green at 170, the shadow has to bring it below 140 while the next
        // check keeps it above 85.
        EXPECT_TRUE(waitUntil([&] { return rootPixel(below).green() < green.green() - 30; }))
            << "the shadow darkens the desktop below the pin: " << rootPixel(below).name().toStdString();
        EXPECT_GT(rootPixel(below).green(), green.green() / 2) << "a shadow, not a black band";
        EXPECT_LT(rootPixel(below).green(), rootPixel(above).green()) << "more below than above";
        const QColor shade = rootPixel(below);
        // Compares the ratio of red to green without dividing. The tolerance amounts to two levels
        // of red: a green of 119 calls for a red of 28, give or take 2.
        EXPECT_NEAR(shade.red() * green.green(), shade.green() * green.red(), 2 * green.green()) << "not tinted";

        const int clicks = backdrop.clicks;
        ASSERT_TRUE(xdotoolAt(below, {QStringLiteral("click"), QStringLiteral("1")}));
        EXPECT_TRUE(waitUntil([&] { return backdrop.clicks > clicks; })) << "the click reaches the window below";
        EXPECT_TRUE(pin.isVisible());
        pin.close();
    }

    // The compositing manager stops while a pin casts its shadow: the margin must not turn black,
    // not even for a moment. By the time the desktop's word of it has been read, the pin shows
    // only its picture, its rounded corners showing the desktop.
    PinnedWindow& pin = pinWith(true);
    const QRect picture = placed(pin);
    const QRect withMargin = picture.marginsAdded(DropShadow::margins(1));
    ASSERT_TRUE(waitUntil([&] { return settled(pin, withMargin); }));
    bool toldGone = false;
    // The connection ends with this object, which is destroyed before toldGone, so no later signal
    // can write to a variable that is gone.
    QObject told;
    QObject::connect(&platform::DesktopCompositing::Changes::instance(), &platform::DesktopCompositing::Changes::changed,
                     &told, [&](bool active) { toldGone = !active; });
    ASSERT_TRUE(compositor.stop());
    ASSERT_TRUE(waitUntil([&] { return toldGone; }));
    // A round trip: the server has done all the pin asked of it.
    (void)platform::DesktopCompositing::isActive();
    QImage shown;
    ASSERT_TRUE(grabber->grabInto(withMargin, shown));
    shown = shown.convertToFormat(QImage::Format_RGB32);
    // Counts what is neither desktop nor picture over the whole former window, margin included.
    // The rounded corners pass because they show the desktop's green.
    int dark = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            dark += shown.pixelColor(x, y) != green && shown.pixelColor(x, y) != QColor(Qt::darkMagenta);
    EXPECT_EQ(dark, 0) << "pixels neither the desktop nor the picture";
    EXPECT_TRUE(waitUntil([&] { return settled(pin, picture); })) << "the margin is given up";
    const QPoint below(picture.center().x(), picture.bottom() + 2);
    EXPECT_TRUE(waitUntil([&] { return rootPixel(below) == green; })) << rootPixel(below).name().toStdString();
    EXPECT_EQ(rootPixel(picture.center()), QColor(Qt::darkMagenta));
    const int clicks = backdrop.clicks;
    ASSERT_TRUE(xdotoolAt(picture.topLeft() + QPoint(20, 20), {QStringLiteral("click"), QStringLiteral("1")}));
    // The condition never holds, so this just runs the event loop for 300 ms, long enough for a
    // click that slipped through to reach the backdrop.
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(backdrop.clicks, clicks) << "the whole picture takes clicks again";
}

// On a screen of 1.5 device pixels to the point a pin of an odd number of points ends inside a
// pixel. The picture fills that pixel: across its edges the pin goes from the picture straight to
// its shadow, and no pixel there blends the picture with the shadow laid under it.
TEST_F(PinControllerTest, AtAFractionalScaleThePictureFillsThePinsEdgePixels)
{
    TestCompositor compositor;
    ASSERT_TRUE(compositor.start(true));
    const QColor grey(128, 128, 128);
    // 333 × 200 points on the screen of two pixels to the point.
    PinnedWindow& pin = pinOf(filled(666, 400, grey));
    const QRect picture = placed(pin);
    // 333 × 1.5 = 499.5, so the right edge falls in the middle of a pixel, while 200 × 1.5 = 300
    // ends on a whole one.
    ASSERT_EQ(picture.size(), QSize(333, 200));
    const QMargins margins = DropShadow::margins(1);
    ASSERT_TRUE(waitUntil([&] { return settled(pin, picture.marginsAdded(margins)); }));
    constexpr double ratio = 1.5;
    QImage shown(pin.size() * ratio, QImage::Format_RGB32);
    shown.setDevicePixelRatio(ratio);
    // The ground is much darker than the picture's 128, so a mixture of the two stands out from
    // both: half and half would be 80.
    shown.fill(QColor(32, 32, 32));
    pin.render(&shown);
    const QRectF edges(QPointF(margins.left(), margins.top()) * ratio, QSizeF(picture.size()) * ratio);
    constexpr int tolerance = 4;
    // A pixel counts as blended when it is more than 4 levels away from the picture's grey and
    // also more than 4 lighter than its outer neighbour. Plain shadow passes, as it does not grow
    // lighter towards the picture.
    const std::optional<std::string> blended = test::firstAcrossEdges(shown, edges, 14, [&](const test::AcrossEdge& p) {
        const bool isPicture = std::abs(p.pixel.lightness() - grey.lightness()) <= tolerance;
        return !isPicture && p.pixel.lightness() > p.outer.lightness() + tolerance;
    });
    EXPECT_FALSE(blended) << *blended;
}

// Without a compositing manager nothing shows through a pin: a picture with see-through parts, as a
// window captured with its shadow, lies on a plate of the theme's window colour, not on black.
TEST_F(PinControllerTest, WithoutACompositorThePicturesSeeThroughPartsLieOnAPlate)
{
    ASSERT_FALSE(platform::DesktopCompositing::isActive());
    screens = platform::Screens::all();
    QImage picture(200, 160, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // The black at alpha 90 shows as a band 5 pixels wide around the magenta, from x 20 to 24 on
    // the left; beyond it the picture is fully transparent.
    painter.fillRect(QRect(20, 15, 160, 120), QColor(0, 0, 0, 90));
    painter.fillRect(QRect(25, 20, 150, 110), Qt::darkMagenta);
    painter.end();
    PinnedWindow& pin = pinOf(picture);
    ASSERT_TRUE(waitUntil([&] { return settled(pin, placed(pin)); }));
    const QImage shown = pin.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // With equal sizes one pixel of the grab is one of the picture, so the sample points below can
    // use the coordinates drawn above.
    ASSERT_EQ(shown.size(), picture.size());
    const QColor plate = pin.palette().color(QPalette::Window);
    EXPECT_EQ(shown.pixelColor(100, 75), QColor(Qt::darkMagenta));
    EXPECT_EQ(shown.pixelColor(10, 80), plate) << shown.pixelColor(10, 80).name(QColor::HexArgb).toStdString();
    EXPECT_EQ(shown.pixelColor(100, 150), plate);
    // The shadow's band darkens the plate as it would darken the desktop.
    const QColor shade = shown.pixelColor(22, 80);
    EXPECT_EQ(shade.alpha(), 255);
    EXPECT_LT(shade.lightness(), plate.lightness());
    // Black at alpha 90 leaves 165/255, about 65%, of the plate's lightness, which lies between
    // the two bounds.
    EXPECT_GT(shade.lightness(), plate.lightness() / 2) << "a shadow, not black";
}

} // namespace
