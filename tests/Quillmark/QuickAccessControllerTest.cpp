// ctest-labels: x11
#include "Localization/L10n.h"
#include "Quillmark/QuickAccess/HoverTrackingView.h"
#include "Quillmark/QuickAccess/QuickAccessCardView.h"
#include "Quillmark/QuickAccess/QuickAccessController.h"
#include "support/DropTargetApp.h"
#include "support/KeyboardTesting.h"
#include "support/TestCompositor.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;
using Action = QuickAccessCardModel::Action;

namespace {

// Shows captures through a real QuickAccessController and checks the card windows it puts on the
// display. The fixture replaces the controller's surroundings (settings, screens, pointer,
// dialogs, sounds, opening files) with callbacks that read or fill its own fields, so a test
// steers the controller by assigning a field and then waits for windows, the clipboard or root
// pixels to follow. Expected places rest on this 1440 by 900 screen, whose y runs upward and whose
// top 25 points are outside the usable area: a medium card at the right edge starts at x 1440 - 40
// - 210 = 1190.
const platform::Screen laptop{Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 875), 2, QStringLiteral("laptop")};
// A second screen to the right, its top aligned with the first.
const platform::Screen side{Rect(1440, 0, 480, 900), Rect(1440, 0, 480, 900), 1, QStringLiteral("side")};

// A property as another client reads it; window 0 is the root.
QString xprop(uint32_t window, const QString& property)
{
    // The call blocks until xprop ends. If the program cannot start, the result is an empty
    // string, so a check for contained text fails rather than passing unnoticed.
    QProcess process;
    const QStringList where = window ? QStringList{QStringLiteral("-id"), QString::number(window)} : QStringList{QStringLiteral("-root")};
    process.start(QStringLiteral("xprop"), where + QStringList{property});
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The Qt frame of a slot given in global points on the example screen, whose height is 900.
QRect onLaptop(double x, double y, double w, double h) { return QRect(int(x), int(900 - y - h), int(w), int(h)); }

// Owns one controller per test and the state its callbacks read. The callbacks capture the fixture
// and look at the fields on each call, so a change to current, screens, pointer, dock or
// chosenPath counts from the controller's next look, even for cards already shown.
class QuickAccessControllerTest : public ::testing::Test {
protected:
    // Every callback is set before a test shows its first card. Tests that need more, such as
    // saving or uploading, fill in controller->actions themselves, and some replace a callback set
    // here.
    void SetUp() override
    {
        // The export folder lies inside the temporary folder but is not created here; the Save As
        // test only expects its path in the suggested name.
        current = CaptureSettings(QUrl::fromLocalFile(folder.filePath(QStringLiteral("Saved"))));
        controller = std::make_unique<QuickAccessController>();
        controller->settings = [this] { return current; };
        controller->environment.desktop.screens = [this] { return screens; };
        controller->environment.desktop.pointer = [this] { return pointer; };
        controller->environment.desktop.present = [this](const CaptureError& error, QWidget*) { errors << error.message; };
        // An empty chosenPath stands for a cancelled dialog, which is the default. The suggested
        // path is recorded in either case, so a test can check it even after a cancel.
        controller->environment.desktop.chooseSaveLocation = [this](QWidget*, const QString& suggested) {
            suggestions << suggested;
            return chosenPath;
        };
        controller->environment.dockAllowance = [this] { return dock; };
        controller->environment.playCopySound = [this] { ++copySounds; };
        controller->environment.openFile = [this](const QUrl& url) { opened << url; };
        controller->environment.revealFile = [this](const QUrl& url) { revealed << url; };
    }
    // Ends the controller while the fields its callbacks read still exist. Being declared last, it
    // would also be destroyed before them without this call, so keep that order when adding
    // fields.
    void TearDown() override { controller.reset(); }

    // Writes a real 120 by 80 picture, since cards load, copy and move actual files. The green
    // part, from 90 to 189, comes from the name, so different names usually give different
    // colours. Calling it twice with one name overwrites the first file.
    CaptureMedia capture(const QString& name)
    {
        const QString path = folder.filePath(name);
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(QColor(30, 90 + int(qHash(name) % 100), 160));
        image.save(path);
        return CaptureMedia(QUrl::fromLocalFile(path), QDateTime::currentDateTime());
    }
    // Index 0 is the newest card, at the bottom of the stack. Showing or closing a card shifts the
    // indexes, so a test that follows one card through such a change keeps a pointer or a
    // reference to it instead. The index must be below the number of panels.
    HoverTrackingView& card(int index) const { return *controller->panels().at(index); }
    // Both the exact frame and full opacity are required, so a card that is still sliding or
    // fading does not count as settled.
    bool settledAt(int index, const QRect& frame) const { return card(index).geometry() == frame && card(index).windowOpacity() == 1; }
    // Sets hovering first, because the buttons are shown for a hovered card, and then finds the
    // button by its object name. The card stays hovered afterwards, which matters to tests about
    // closing times. A failed assertion leaves only this helper, without clicking; the calling
    // test goes on.
    void click(int index, const char* button)
    {
        card(index).model().setHovering(true);
        auto* target = card(index).findChild<QAbstractButton*>(QString::fromLatin1(button));
        ASSERT_TRUE(target && target->isVisible()) << button;
        QTest::mouseClick(target, Qt::LeftButton);
    }

    QTemporaryDir folder;
    // The empty URL is a placeholder until SetUp can name a folder inside the temporary one.
    CaptureSettings current{QUrl()};
    std::vector<platform::Screen> screens{laptop};
    Point pointer{700, 400};
    // Height in points that the bottom panel takes; empty means there is no panel to allow for.
    std::optional<double> dock;
    std::optional<QString> chosenPath;
    QStringList errors, suggestions;
    QList<QUrl> opened, revealed;
    int copySounds = 0;
    std::unique_ptr<QuickAccessController> controller;
};

// A card never takes the focus, and its round buttons still name what they do when the pointer
// rests on them: the tip is read off the screen, not off what the tip painted.
TEST_F(QuickAccessControllerTest, TheRoundButtonsShowTheirToolTipsOnTheScreen)
{
    // Without auto-close the card cannot leave while the loop visits one button after another.
    current.quickAccessAutoClose = false;
    controller->show(capture(QStringLiteral("tips.png")));
    HoverTrackingView& panel = card(0);
    // The pointer is aimed at global positions read from the window, so the card has to stop
    // moving first.
    ASSERT_TRUE(waitUntil([&] { return settledAt(0, onLaptop(1190, 20, 210, 149)); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Moves the display's own pointer, so hovering has to arrive through the window system rather
    // than through setHovering as in most other tests.
    ASSERT_TRUE(xdotool(pointerTo(panel.geometry().center())));
    ASSERT_TRUE(waitUntil([&] { return panel.model().hovering(); }));
    EXPECT_FALSE(panel.isActiveWindow());
    // Looks through the application's top-level windows because a tool tip is a window of its own,
    // not a child of the button. Gives null when none is visible.
    const auto shownTip = [] () -> QWidget* {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->windowType() == Qt::ToolTip && window->isVisible())
                return window;
        return nullptr;
    };
    for (const char* name : {"close", "pin", "annotate", "upload"}) {
        auto* button = panel.findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(button && waitUntil([&] { return button->isVisible(); })) << name;
        // Guards the comparison below: with an empty tip text, the wait would have nothing
        // meaningful to match.
        ASSERT_FALSE(button->toolTip().isEmpty()) << name;
        ASSERT_TRUE(xdotool(pointerTo(button->mapToGlobal(button->rect().center())))) << name;
        QWidget* tip = nullptr;
        // Waits for the text and not just for a visible tip, since the tip of the button visited
        // before may still be up. With no tip the cast gives null and the wait goes on.
        ASSERT_TRUE(waitUntil([&] {
            tip = shownTip();
            auto* label = qobject_cast<QLabel*>(tip);
            return label && label->text() == button->toolTip();
        })) << name << ": no tip reading " << button->toolTip().toStdString();
        // Two pixels in from the corner should be plain tip background, clear of the letters, so
        // one pixel can be compared with the palette's base colour.
        const QPoint inside = tip->geometry().topLeft() + QPoint(2, 2);
        EXPECT_TRUE(waitForRootPixel(inside, tip->palette().color(QPalette::ToolTipBase))) << name;
    }
}

// Card seven exceeds the limit of six, so the first capture is pushed out and lands in the closed
// list without anyone closing it.
TEST_F(QuickAccessControllerTest, SevenCapturesGiveSixStackedCardsAndTheOldestIsRemembered)
{
    current.quickAccessAutoClose = false;
    QList<CaptureMedia> shown;
    for (int i = 0; i < 7; ++i) {
        shown << capture(QStringLiteral("shot%1.png").arg(i));
        controller->show(shown.back());
    }
    ASSERT_EQ(controller->panels().size(), 6);
    EXPECT_EQ(controller->recentlyClosed(), QList<CaptureMedia>{shown.front()});
    // The list runs newest first, the reverse of the order in which the captures were shown.
    EXPECT_EQ(controller->cardMedia().front(), shown.back());
    // Newest at (1190, 20, 210, 149) in points, y up; each older one 149 + 12 higher. The sixth
    // would reach above this example screen's top, which the window manager does not allow.
    EXPECT_EQ(controller->slot(laptop, 5), Rect(1190, 825, 210, 149));
    // Only slots 0 to 4 are checked on the display. Slot 4 starts at 20 + 4 * 161 = 664 and ends
    // at 813, still below the usable top at 875.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(waitUntil([&] { return settledAt(i, onLaptop(1190, 20 + i * 161, 210, 149)); }))
            << i << " at " << card(i).geometry().y();
    EXPECT_EQ(card(1).geometry().y(), 900 - 181 - 149);
}

// Asks for slots directly and shows no card, so the results depend only on the arguments and on
// the settings and panel height read at each call.
TEST_F(QuickAccessControllerTest, PlacementFollowsEdgeSizeAndTheSelfHidingPanel)
{
    // The usable area runs from y 40 to 875, so the bottom 40 points are already taken.
    const platform::Screen reserved{Rect(0, 0, 1440, 900), Rect(0, 40, 1440, 835), 1, QString()};
    struct Case {
        ScreenEdge edge;
        OverlaySize size;
        platform::Screen screen;
        std::optional<double> dock;
        int index;
        Rect expected;
    };
    // A card keeps 40 points from its side edge and 20 from the bottom, and the cards are 12
    // apart. A panel of 64 lifts the first card to 64 + 20 = 84, while the reserved screen gives
    // 40 + 20 = 60. Extra small cards are 106 high, so index 2 starts at 20 + 2 * (106 + 12) =
    // 256. On the side screen, the left edge gives 1440 + 40 = 1480.
    const Case cases[] = {
        {ScreenEdge::right, OverlaySize::medium, laptop, std::nullopt, 1, Rect(1190, 181, 210, 149)},
        {ScreenEdge::right, OverlaySize::medium, laptop, 64, 0, Rect(1190, 84, 210, 149)},
        {ScreenEdge::right, OverlaySize::medium, laptop, 76, 0, Rect(1190, 96, 210, 149)},
        // Something already reserves the bottom: no allowance on top of it.
        {ScreenEdge::right, OverlaySize::medium, reserved, 64, 0, Rect(1190, 60, 210, 149)},
        {ScreenEdge::left, OverlaySize::extraSmall, laptop, std::nullopt, 2, Rect(40, 20 + 2 * 118, 150, 106)},
        {ScreenEdge::left, OverlaySize::extraLarge, side, std::nullopt, 0, Rect(1480, 20, 282, 200)},
    };
    for (const Case& c : cases) {
        current.quickAccessEdge = c.edge;
        current.quickAccessSize = c.size;
        dock = c.dock;
        EXPECT_EQ(controller->slot(c.screen, c.index), c.expected) << int(c.size) << " " << c.index;
    }
}

// Shown in the order a, b, c, the cards have c at index 0, b at 1 and a at 2. Closing b leaves c
// where it is and brings a down from y 342 to 181.
TEST_F(QuickAccessControllerTest, ClosingTheMiddleCardSlidesItOutAndRestacksTheOthers)
{
    current.quickAccessAutoClose = false;
    for (const char* name : {"a.png", "b.png", "c.png"})
        controller->show(capture(QString::fromLatin1(name)));
    ASSERT_TRUE(waitUntil([&] { return settledAt(2, onLaptop(1190, 20 + 2 * 161, 210, 149)); }));
    // The panel is deleted after its slide out; the QPointer turns null then, which the test uses
    // both as a guard and as the final proof.
    QPointer<HoverTrackingView> middle = &card(1);
    // Copied by value, because the model goes away together with the panel.
    const CaptureMedia middleMedia = middle->model().media();

    click(1, "close");
    // The list shrinks at the click, while the window is still on the display. From here on the
    // leaving card can be reached only through the pointer taken above.
    ASSERT_EQ(controller->panels().size(), 2);
    EXPECT_EQ(controller->recentlyClosed().back(), middleMedia);
    // The wait also ends when the panel is already gone, so a slide that was missed fails at the
    // next assertion at once instead of running into the timeout.
    ASSERT_TRUE(waitUntil([&] { return !middle || (middle->geometry().x() > 1190 && middle->windowOpacity() < 1); }));
    ASSERT_TRUE(middle) << "seen on its way out";
    EXPECT_GT(middle->geometry().x(), 1190) << "leaves toward its edge";
    EXPECT_LT(middle->windowOpacity(), 1);
    ASSERT_TRUE(waitUntil([&] { return settledAt(1, onLaptop(1190, 181, 210, 149)); }));
    EXPECT_TRUE(waitUntil([&] { return settledAt(0, onLaptop(1190, 20, 210, 149)); }));
    EXPECT_TRUE(waitUntil([&] { return !middle; })) << "the panel goes once it has left";
}

// Cards shown faster than they settle, some pushed out by newer ones and the rest closing at the
// same moment, each cutting short the moves the one before planned: none may stay behind.
TEST_F(QuickAccessControllerTest, ABurstOfCardsLeavesNoCardOnTheScreen)
{
    const QColor behind(200, 120, 40);
    // A window of another program in a known colour lies behind the column of cards. If that
    // colour can be read from the root at a slot's centre, nothing of a card covers it.
    auto window = ExternalTestWindow::open(QRect(1150, 60, 300, 840), behind);
    ASSERT_TRUE(window);
    // The window manager may place the window elsewhere than asked, so the actual client area
    // decides later which slots can be judged.
    const QRect under = window->clientArea();
    // A card under the pointer rightly waits for it to leave.
    QCursor::setPos(5, 5);
    // Counts the visible panel windows of the whole application, because panels() drops a card as
    // soon as it starts to leave and would not reveal one that stayed behind.
    const auto shownPanels = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += qobject_cast<HoverTrackingView*>(widget) && widget->isVisible();
        return count;
    };
    enum class Ending { ownTime, closeButton };
    for (const Ending ending : {Ending::ownTime, Ending::closeButton}) {
        SCOPED_TRACE(ending == Ending::ownTime ? "on their own time" : "on their close buttons");
        current.quickAccessAutoClose = ending == Ending::ownTime;
        current.quickAccessAutoCloseSeconds = 1;
        // Nine cards against a limit of six: three are pushed out by newer ones during the burst,
        // and six are left to close in the way under test.
        for (int i = 0; i < 9; ++i)
            controller->show(capture(QStringLiteral("burst%1.png").arg(i)));
        ASSERT_EQ(controller->panels().size(), QuickAccessController::maximumCards);
        if (ending == Ending::closeButton) {
            // Runs the event loop for a moment, so moves planned by the calls above can begin
            // before the clicks cut in.
            QTest::qWait(100);
            // Each close takes the card off the list immediately, so the next one becomes index 0
            // and the loop ends when none is left.
            while (!controller->panels().isEmpty())
                click(0, "close");
        }
        EXPECT_TRUE(waitUntil([&] { return shownPanels() == 0; }, std::chrono::seconds(10)))
            << shownPanels() << " cards stay";
        // Five slots and not six, since the sixth would lie above the top of this screen.
        for (int i = 0; i < 5; ++i) {
            const QPoint centre = onLaptop(1190, 20 + i * 161, 210, 149).center();
            if (under.contains(centre)) {
                EXPECT_TRUE(waitForRootPixel(centre, behind, 2000)) << "slot " << i;
            }
        }
    }
}

TEST_F(QuickAccessControllerTest, CardsFloatOnEveryDesktopWithoutTakingTheFocus)
{
    // Uses the display's real screens, as the window manager and the active window are part of
    // what is tested here.
    screens = platform::Screens::all();
    auto other = ExternalTestWindow::open(QRect(100, 100, 300, 200), Qt::darkGreen);
    // Gives the focus to another program's window first, and --sync waits until it is active.
    // Otherwise the value read next might describe the state before the change.
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(other->windowID())}));
    const QString activeBefore = xprop(0, QStringLiteral("_NET_ACTIVE_WINDOW"));

    controller->show(capture(QStringLiteral("float.png")));
    const auto id = uint32_t(card(0).winId());
    // This window manager shows a window on every desktop through the desktop number "all".
    ASSERT_TRUE(waitUntil([&] { return xprop(id, QStringLiteral("_NET_WM_DESKTOP")).contains(QStringLiteral("4294967295")); }));
    const QString state = xprop(id, QStringLiteral("_NET_WM_STATE"));
    EXPECT_TRUE(state.contains(QStringLiteral("_NET_WM_STATE_ABOVE"))) << state.toStdString();
    // This hint tells the window manager not to hand the card keyboard input, which is why a click
    // on it can leave the active window alone.
    EXPECT_TRUE(xprop(id, QStringLiteral("WM_HINTS")).contains(QStringLiteral("input or input focus: False")));
    QTest::mouseClick(&card(0).cardView(), Qt::LeftButton);
    // The active window is changed by another process, so an immediate comparison could pass
    // before a wrong change had time to show.
    QTest::qWait(200);
    EXPECT_EQ(xprop(0, QStringLiteral("_NET_ACTIVE_WINDOW")), activeBefore);
}

// Three parts share the controller: a zero setting still gives a card one second, hovering holds a
// card and leaving starts the time over, and with auto-close off neither matters.
TEST_F(QuickAccessControllerTest, AutoCloseWaitsAtLeastASecondAndStopsWhileThePointerIsOver)
{
    screens = platform::Screens::all();
    current.quickAccessAutoCloseSeconds = 0;
    // Parks the real pointer away from the card, since a hovered card would not close.
    QCursor::setPos(5, 5);
    QElapsedTimer clock;
    clock.start();
    controller->show(capture(QStringLiteral("brief.png")));
    ASSERT_TRUE(waitUntil([&] { return controller->panels().isEmpty(); }));
    // Allows 50 ms below the full second for timer inaccuracy; a card that took the zero setting
    // literally would close far sooner.
    EXPECT_GE(clock.elapsed(), 950);
    EXPECT_EQ(controller->recentlyClosed().size(), 1);
    EXPECT_FALSE(controller->isFollowingPointer()) << "no card, no pointer following";

    // Two seconds leave a loaded machine time to deliver the hover before the card goes.
    current.quickAccessAutoCloseSeconds = 2;
    controller->show(capture(QStringLiteral("hovered.png")));
    EXPECT_TRUE(controller->isFollowingPointer());
    QPointer<HoverTrackingView> hovered = &card(0);
    ASSERT_TRUE(waitUntil([&] { return hovered->windowOpacity() == 1; }));
    // Uses up part of the two seconds before the hover. If leaving merely resumed the old time, at
    // most about 1400 ms would remain, and the check for 1900 ms below would fail.
    QTest::qWait(600);
    QCursor::setPos(hovered->geometry().center());
    ASSERT_TRUE(waitUntil([&] { return hovered->model().hovering(); }));
    // Longer than the whole two seconds, so the card would be gone if its time still ran under the
    // pointer.
    QTest::qWait(2500);
    ASSERT_EQ(controller->panels().size(), 1) << "the pointer over the card holds it";
    clock.restart();
    QCursor::setPos(5, 5);
    ASSERT_TRUE(waitUntil([&] { return controller->panels().isEmpty(); }));
    EXPECT_GE(clock.elapsed(), 1900) << "leaving starts the full time again";

    current.quickAccessAutoClose = false;
    controller->show(capture(QStringLiteral("stays.png")));
    // Leaving a card is what starts its time again, so entering and leaving tries that path with
    // auto-close switched off.
    card(0).model().setHovering(true);
    card(0).model().setHovering(false);
    QTest::qWait(1300);
    EXPECT_EQ(controller->panels().size(), 1) << "with auto-close off nothing closes it";
}

// The card closes by its own time, not by a click. Because isSaved says no, save runs first, and
// the closed list then holds the media that save returned rather than the one shown.
TEST_F(QuickAccessControllerTest, SaveAndCloseSavesAnUnsavedCardBeforeItLeaves)
{
    current.quickAccessAutoCloseSeconds = 1;
    current.quickAccessAutoCloseAction = AutoCloseAction::saveAndClose;
    const CaptureMedia moved = capture(QStringLiteral("moved.png"));
    QList<CaptureMedia> saved;
    controller->actions.isSaved = [](const CaptureMedia&) { return false; };
    controller->actions.save = [&](const CaptureMedia& media) -> std::optional<CaptureMedia> {
        saved << media;
        return moved;
    };
    const CaptureMedia media = capture(QStringLiteral("unsaved.png"));
    controller->show(media);
    ASSERT_TRUE(waitUntil([&] { return controller->panels().isEmpty(); }));
    EXPECT_EQ(saved, QList<CaptureMedia>{media});
    EXPECT_EQ(controller->recentlyClosed(), QList<CaptureMedia>{moved});
}

// Each card is closed before the next is shown, so the limit on open cards plays no part. Of 21
// closed captures the first drops out, leaving the ones at positions 1 to 20.
TEST_F(QuickAccessControllerTest, TheLastTwentyClosedAreRememberedOldestFirst)
{
    current.quickAccessAutoClose = false;
    QList<CaptureMedia> shown;
    for (int i = 0; i < 21; ++i) {
        shown << capture(QStringLiteral("r%1.png").arg(i));
        controller->show(shown.back());
        card(0).model().perform(Action::close);
    }
    EXPECT_EQ(controller->recentlyClosed(), shown.mid(1));
}

// The controller reads screens and pointer through the callbacks, so assigning the fields is
// enough to move the pointer between screens; no real second screen is needed.
TEST_F(QuickAccessControllerTest, CardsFollowThePointerToAnotherScreenOnlyInActiveMode)
{
    current.quickAccessAutoClose = false;
    screens = {laptop, side};
    controller->show(capture(QStringLiteral("one.png")));
    controller->show(capture(QStringLiteral("two.png")));
    ASSERT_TRUE(waitUntil([&] { return settledAt(1, onLaptop(1190, 181, 210, 149)); }));

    // x 1600 lies on the side screen, which spans 1440 to 1920, so the cards go to 1440 + 480 - 40
    // - 210 = 1670. The laptop helper still converts correctly, as both screens are 900 high and
    // start at y 0.
    pointer = Point{1600, 300};
    ASSERT_TRUE(waitUntil([&] { return settledAt(0, onLaptop(1440 + 480 - 40 - 210, 20, 210, 149)); }));
    EXPECT_TRUE(waitUntil([&] { return settledAt(1, onLaptop(1670, 181, 210, 149)); }));

    // A card shown while they leave for another screen cuts their way short: they all enter there,
    // and go on following the pointer.
    pointer = Point{300, 300};
    // Falling opacity is the sign that the cards have begun to leave; showing the next one earlier
    // would not interrupt anything.
    ASSERT_TRUE(waitUntil([&] { return card(0).windowOpacity() < 1; }));
    controller->show(capture(QStringLiteral("three.png")));
    ASSERT_TRUE(waitUntil([&] { return settledAt(2, onLaptop(1190, 20 + 2 * 161, 210, 149)); }));
    // A second change of screen after the interruption proves that following did not stop with the
    // move that was cut short.
    pointer = Point{1600, 300};
    ASSERT_TRUE(waitUntil([&] { return settledAt(0, onLaptop(1670, 20, 210, 149)); }));

    // The pointer goes back to the laptop while the cards sit on the side screen, so any following
    // would show as a move away from x 1670.
    current.quickAccessScreen = QuickAccessScreen::main;
    pointer = Point{300, 300};
    // Time for a follow to start, then for the window manager to catch up with the last moves.
    QTest::qWait(700);
    EXPECT_TRUE(waitUntil([&] { return settledAt(0, onLaptop(1670, 20, 210, 149)); }))
        << "the main-screen setting never moves them";
}

// Copying never fails aloud: a file whose bytes are no picture still goes as those bytes, one that
// is gone as its name alone, and the card closes as after any copy.
TEST_F(QuickAccessControllerTest, CopyPutsWhatTheFileHasOnTheClipboardAndClosesTheCardWithoutAnAlert)
{
    current.quickAccessAutoClose = false;
    const CaptureMedia copied = capture(QStringLiteral("copied.png"));
    const CaptureMedia broken = capture(QStringLiteral("broken.png"));
    // Replaces the picture with other bytes under the same name; the extension still says png, but
    // no decoder could read it.
    QFile noise(broken.url.toLocalFile());
    ASSERT_TRUE(noise.open(QIODevice::WriteOnly) && noise.write("\x01\xfe random bytes, no picture") > 0);
    noise.close();
    const CaptureMedia lost = capture(QStringLiteral("lost.png"));
    const auto contents = [](const CaptureMedia& media) {
        QFile file(media.url.toLocalFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const struct {
        CaptureMedia media;
        QByteArray png;
    } cases[] = {{copied, contents(copied)}, {broken, contents(broken)}, {lost, QByteArray()}};
    // Removed only after the table is built and before the card is shown, so this card never has a
    // file behind it.
    ASSERT_TRUE(QFile::remove(lost.url.toLocalFile()));
    int copies = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.media.url.fileName().toStdString());
        controller->show(c.media);
        click(0, "copy");
        EXPECT_TRUE(controller->panels().isEmpty());
        // The expected count rises with every round, so each copy must play the sound exactly
        // once, including the two without a usable picture.
        EXPECT_EQ(copySounds, ++copies);
        EXPECT_EQ(controller->recentlyClosed().back(), c.media);
        // The clipboard owns this object, so it is used only within the round and not kept past
        // the next copy.
        const QMimeData* held = QGuiApplication::clipboard()->mimeData();
        ASSERT_TRUE(held);
        EXPECT_EQ(held->urls(), QList<QUrl>{c.media.url});
        // Compares with the file's bytes as they are: a picture decoded and encoded anew could
        // look the same and still differ here.
        EXPECT_EQ(held->data(QStringLiteral("image/png")), c.png);
        // The file's URL is one format and the bytes are the second. For the lost file only the
        // URL may be offered, not an empty picture entry.
        EXPECT_EQ(held->formats().size(), c.png.isEmpty() ? 1 : 2) << held->formats().join(u' ').toStdString();
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// A card shown while a compositing manager blends its see-through parts over the desktop lays its
// plate under them as soon as the compositing manager leaves, rather than showing black.
TEST_F(QuickAccessControllerTest, ACardLaysItsPlateUnderThePictureOnceTheCompositorLeaves)
{
    current.quickAccessAutoClose = false;
    const QString path = folder.filePath(QStringLiteral("window.png"));
    // At scale 2 a card of 210 by 149 points covers 420 by 298 pixels, the size of this picture.
    // Its outer 20 pixels stay transparent, so whatever lies under the picture shows there.
    QImage picture(420, 298, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter(&picture).fillRect(picture.rect().adjusted(20, 20, -20, -20), Qt::darkCyan);
    ASSERT_TRUE(picture.save(path));
    TestCompositor compositor;
    ASSERT_TRUE(compositor.start(false));
    controller->show(CaptureMedia(QUrl::fromLocalFile(path), QDateTime::currentDateTime()));
    // The window is exposed and the thumbnail loaded at separate moments, and pixels mean nothing
    // until both have happened.
    ASSERT_TRUE(waitUntil([&] {
        return !controller->panels().isEmpty() && card(0).windowHandle()->isExposed() && card(0).model().thumbnail();
    }));
    const QPoint middle = card(0).geometry().center();
    ASSERT_TRUE(waitForRootPixel(middle, QColor(Qt::darkCyan)));
    ASSERT_TRUE(compositor.stop());
    // Five points in from the left edge is within the transparent border, which is about 10 points
    // wide at this size. Black would have lightness 0, so anything above 100 shows that something
    // light lies beneath.
    const QPoint band(card(0).geometry().left() + 5, middle.y());
    EXPECT_TRUE(waitUntil([&] { return rootPixel(band).lightness() > 100; })) << rootPixel(band).name().toStdString();
}

TEST_F(QuickAccessControllerTest, SaveMovesTheFileRevealsASavedOneAndKeepsTheCardOnFailure)
{
    current.quickAccessAutoClose = false;
    const CaptureMedia moved = capture(QStringLiteral("Saved.png"));
    // Empty means that the save fails. The callback returns the value at the time of the click, so
    // assigning it later makes the same button succeed.
    std::optional<CaptureMedia> answer;
    controller->actions.isSaved = [](const CaptureMedia& media) { return media.url.fileName() == QLatin1String("Saved.png"); };
    controller->actions.save = [&](const CaptureMedia&) { return answer; };

    controller->show(capture(QStringLiteral("new.png")));
    click(0, "save");
    EXPECT_EQ(controller->panels().size(), 1) << "a failed save keeps the card";
    EXPECT_FALSE(card(0).model().saved());

    answer = moved;
    click(0, "save");
    EXPECT_TRUE(controller->panels().isEmpty());
    // The closed list takes the media returned by save, which carries the file's new place, and
    // not the one the card was shown with.
    EXPECT_EQ(controller->recentlyClosed().back(), moved);

    // For a saved capture the same button, still named save, reads differently and reveals the
    // file. Revealing is not a save, so the card stays open.
    controller->show(moved);
    EXPECT_EQ(card(0).findChild<QAbstractButton*>(QStringLiteral("save"))->text(), L("Show"));
    click(0, "save");
    EXPECT_EQ(revealed, QList<QUrl>{moved.url});
    EXPECT_EQ(controller->panels().size(), 1);
}

// Goes through four answers to the dialog with one controller: cancel, the capture's own path, an
// existing file, and a copy whose source has disappeared.
TEST_F(QuickAccessControllerTest, SaveAsReplacesOnlyWhenTheCopyIsCompleteAndNeverLosesTheCapture)
{
    current.quickAccessAutoClose = false;
    current.quickAccessAskForDestination = true;
    controller->actions.isSaved = [](const CaptureMedia&) { return false; };
    const CaptureMedia media = capture(QStringLiteral("panel.png"));
    const QByteArray original = [&] {
        QFile file(media.url.toLocalFile());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    const QString existing = folder.filePath(QStringLiteral("existing.png"));
    // The file object closes at the end of the call, so the bytes are on disk before the
    // controller looks at the path.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    };
    const auto read = [](const QString& path) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    };
    write(existing, "older file");

    controller->show(media);
    click(0, "save");
    EXPECT_EQ(suggestions, QStringList{folder.filePath(QStringLiteral("Saved/panel.png"))});
    EXPECT_EQ(controller->panels().size(), 1) << "cancelled";

    // The card's own file: nothing to copy, and the capture stays whole.
    chosenPath = media.url.toLocalFile();
    click(0, "save");
    EXPECT_TRUE(controller->panels().isEmpty());
    EXPECT_TRUE(controller->recentlyClosed().isEmpty()) << "a card saved through the panel is not remembered";
    EXPECT_EQ(read(media.url.toLocalFile()), original);

    controller->show(media);
    chosenPath = existing;
    click(0, "save");
    EXPECT_EQ(read(existing), original);
    EXPECT_EQ(read(media.url.toLocalFile()), original) << "an extra copy; the card's file stays";

    // Puts the old content back, as the round before left the capture's bytes there and a later
    // comparison could not tell a kept file from a replaced one.
    write(existing, "older file");
    controller->show(capture(QStringLiteral("vanishing.png")));
    // Deleted after the card is shown, so the copy fails at its source while the chosen
    // destination is perfectly writable.
    QFile::remove(folder.filePath(QStringLiteral("vanishing.png")));
    click(0, "save");
    EXPECT_EQ(controller->panels().size(), 1);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(read(existing), "older file") << "a failed copy leaves the old file in place";
}

// The card answers for its own Save As dialog and for the alert of a failed save: while either is
// open its time does not run, wherever the pointer goes, so the user can still try again from it.
TEST_F(QuickAccessControllerTest, ACardStaysWhileItsOwnDialogOrAlertIsOpen)
{
    current.quickAccessAutoCloseSeconds = 1;
    current.quickAccessAskForDestination = true;
    controller->actions.isSaved = [](const CaptureMedia&) { return false; };
    QCursor::setPos(5, 5);
    const CaptureMedia asking = capture(QStringLiteral("asking.png"));
    controller->show(asking);
    // Taken while this card is at index 0. The cards shown later push it to a higher index, but
    // the reference keeps pointing to the same model.
    QuickAccessCardModel& model = card(0).model();

    // While the dialog is open the pointer leaves the card, and a card shown later with a longer
    // time closes by itself: had the first card's time run, it would have closed before.
    QStringList stayed;
    // Called from inside the dialog and alert callbacks. Its wait runs a nested event loop, so
    // closing times can elapse as they would under a real modal window. The name is added only if
    // the second card has gone and the first is still there.
    const auto pointerLeavesWhileOpen = [&](const QString& dialog) {
        model.setHovering(true);
        model.setHovering(false);
        // The longer time applies to the second card alone; it is put back right after show so
        // that the first card keeps its one second.
        current.quickAccessAutoCloseSeconds = 2;
        const CaptureMedia witness = capture(dialog + QStringLiteral(".png"));
        controller->show(witness);
        current.quickAccessAutoCloseSeconds = 1;
        if (waitUntil([&] { return !controller->cardMedia().contains(witness); })
            && controller->cardMedia().contains(asking))
            stayed << dialog;
    };
    controller->environment.desktop.chooseSaveLocation = [&](QWidget*, const QString&) {
        pointerLeavesWhileOpen(QStringLiteral("dialog"));
        // The folder in this path is never created, so writing the copy fails. One click therefore
        // leads through the dialog and then through the alert.
        return std::optional(folder.filePath(QStringLiteral("missing folder/asking.png")));
    };
    controller->environment.desktop.present = [&](const CaptureError& error, QWidget*) {
        errors << error.message;
        pointerLeavesWhileOpen(QStringLiteral("alert"));
    };
    // Returns only after both callbacks have finished with their nested waits, so the lists
    // checked next are complete.
    click(0, "save");
    EXPECT_EQ(stayed, (QStringList{QStringLiteral("dialog"), QStringLiteral("alert")}));
    EXPECT_EQ(errors.size(), 1) << "the save failed";
    ASSERT_EQ(controller->cardMedia(), QList<CaptureMedia>{asking}) << "the user can try again";

    // Answered, the card's time runs again.
    ASSERT_TRUE(waitUntil([&] { return controller->panels().isEmpty(); }));
    EXPECT_EQ(controller->recentlyClosed().back(), asking);
}

TEST_F(QuickAccessControllerTest, PinAnnotateOpenAndDragReachTheirCallbacks)
{
    current.quickAccessAutoClose = false;
    QList<CaptureMedia> pinned, annotated, edited;
    controller->actions.pin = [&](const CaptureMedia& media) { pinned << media; };
    controller->actions.annotate = [&](const CaptureMedia& media) { annotated << media; };
    controller->actions.editVideo = [&](const CaptureMedia& media) { edited << media; };

    const CaptureMedia shot = capture(QStringLiteral("shot.png"));
    controller->show(shot);
    click(0, "pin");
    controller->show(shot);
    click(0, "annotate");
    // No such file is written. The extension alone decides that pinning is disabled and that
    // annotating goes to the video editor instead.
    const CaptureMedia gif(QUrl::fromLocalFile(folder.filePath(QStringLiteral("loop.gif"))), QDateTime::currentDateTime());
    controller->show(gif);
    EXPECT_FALSE(card(0).findChild<QAbstractButton*>(QStringLiteral("pin"))->isEnabled());
    click(0, "annotate");
    EXPECT_EQ(pinned, QList<CaptureMedia>{shot});
    EXPECT_EQ(annotated, QList<CaptureMedia>{shot});
    EXPECT_EQ(edited, QList<CaptureMedia>{gif});
    EXPECT_TRUE(controller->panels().isEmpty());

    controller->show(shot);
    QTest::mouseDClick(&card(0).cardView(), Qt::LeftButton);
    EXPECT_EQ(opened, QList<QUrl>{shot.url});
    EXPECT_TRUE(controller->panels().isEmpty());

    // The setting is read when the drag ends, so changing it affects a card that is already open.
    current.quickAccessCloseAfterDragging = false;
    controller->show(shot);
    card(0).model().perform(Action::dragEnded);
    EXPECT_EQ(controller->panels().size(), 1);
    current.quickAccessCloseAfterDragging = true;
    card(0).model().perform(Action::dragEnded);
    EXPECT_TRUE(controller->panels().isEmpty());
    // Pin, annotate, the video, the double click and the last drag closed one card each. The same
    // capture appears several times, so repeated closings are not merged.
    EXPECT_EQ(controller->recentlyClosed().size(), 5);
}

TEST_F(QuickAccessControllerTest, ReplacePointsTheCardsOfAFileAtTheEditorsSaveAndReloadsTheirPreviews)
{
    current.quickAccessAutoClose = false;
    const auto paint = [](const CaptureMedia& media, QColor color) {
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(media.url.toLocalFile()));
    };
    // The thumbnail is empty until it has loaded, which counts as no match. One pixel at the
    // centre is enough because every picture here is a single flat colour.
    const auto previewIs = [](const QuickAccessCardModel& model, QColor color) {
        return model.thumbnail() && model.thumbnail()->pixelColor(model.thumbnail()->rect().center()) == color;
    };
    const CaptureMedia original = capture(QStringLiteral("original.png"));
    const CaptureMedia elsewhere = capture(QStringLiteral("elsewhere.png"));
    const CaptureMedia bystander = capture(QStringLiteral("bystander.png"));
    paint(original, Qt::red);
    paint(bystander, Qt::red);
    // Only the second replacement counts as saved, so the cards' saved mark has to be worked out
    // again from the new media.
    controller->actions.isSaved = [&](const CaptureMedia& media) { return media == elsewhere; };

    // The editor saves over the capture itself, or to another file.
    const struct {
        const char* name;
        CaptureMedia replacement;
        bool saved;
    } cases[] = {{"in place", original, false}, {"elsewhere", elsewhere, true}};
    for (const auto& c : cases) {
        // Two cards of the same file with another between them, so replacing must reach both index
        // 0 and 2 and skip index 1.
        controller->show(original);
        controller->show(bystander);
        controller->show(original);
        // All previews must be loaded in red first; otherwise a late first load could pass for the
        // reload that is being tested.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(waitUntil([&] { return previewIs(card(i).model(), Qt::red); })) << c.name;
        // The file has its new content before replace is called, as the preview is read from it
        // again. In the first case the media stays the same, so only the pixels can show that a
        // reload took place.
        paint(c.replacement, Qt::blue);

        controller->replace(original, c.replacement);
        EXPECT_EQ(controller->cardMedia(), (QList<CaptureMedia>{c.replacement, bystander, c.replacement})) << c.name;
        for (int i : {0, 2}) {
            EXPECT_EQ(card(i).model().saved(), c.saved) << c.name;
            EXPECT_TRUE(waitUntil([&] { return previewIs(card(i).model(), Qt::blue); })) << c.name << " card " << i;
        }
        EXPECT_FALSE(card(1).model().saved()) << c.name;
        EXPECT_TRUE(previewIs(card(1).model(), Qt::red)) << c.name;
        while (!controller->panels().isEmpty())
            card(0).model().perform(Action::close);
        // Saving in place turned the original blue, and the next round starts by expecting red.
        paint(original, Qt::red);
    }
}

// A real drag on the display, to another program that takes files: the card's window carries
// the drag, so it must last however long the user takes.
TEST_F(QuickAccessControllerTest, DraggingACardOutDeliversTheFile)
{
    screens = platform::Screens::all();
    current.quickAccessAutoClose = false;
    auto target = DropTargetApp::open(QRect(200, 200, 400, 300));
    ASSERT_TRUE(target) << "the drop target did not come up";
    const QPoint over = target->area().center();

    // The hold loop moves every quarter second: 0.1 gives a single pass, 2.0 gives eight. The
    // sideways offset runs 0, 1, up to 6 and then 0 again, so the pointer keeps moving but stays
    // near the target's centre.
    const struct {
        const char* name;
        double holdSeconds;
    } cases[] = {{"fast", 0.1}, {"slow", 2.0}};
    for (const auto& c : cases) {
        const CaptureMedia media = capture(QStringLiteral("dragged-%1.png").arg(QString::fromLatin1(c.name)));
        controller->show(media);
        // The panel is deleted once the drag is over, and the pointer turning null is how the test
        // sees it.
        QPointer<HoverTrackingView> panel = &card(0);
        ASSERT_TRUE(waitUntil([&] { return panel->windowOpacity() == 1 && panel->windowHandle()->isExposed(); })) << c.name;
        QTest::qWait(400);
        // Beside the centred pills and away from the corner buttons.
        const QPoint grab = panel->geometry().topLeft() + QPoint(30, panel->height() / 2);
        const QString step = QStringLiteral("0.1");
        // The whole gesture is collected as one argument list for a single xdotool run, so its
        // timing does not depend on how busy this process is.
        QStringList gesture = pointerTo(grab) + QStringList{QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("mousedown"),
                                                            QStringLiteral("1")};
        // The first two points, 20 and 60 pixels left of the press, give the card movement to
        // recognise as a drag before the pointer heads for the target.
        for (const QPoint& point : {grab - QPoint(20, 0), grab - QPoint(60, 0), over + QPoint(-10, -10), over})
            gesture += pointerTo(point) + QStringList{QStringLiteral("sleep"), step};
        // A slow drag lingers over the target, moving a little as a hand does.
        for (double held = 0; held < c.holdSeconds; held += 0.25)
            gesture += pointerTo(over + QPoint(int(held * 4) % 7, 0)) + QStringList{QStringLiteral("sleep"), QStringLiteral("0.25")};
        gesture += QStringList{QStringLiteral("mouseup"), QStringLiteral("1")};

        QProcess xdotoolRun;
        // Runs beside the test without blocking it. The card's own event loop has to keep working
        // through the gesture, since this process is the source of the drag.
        xdotoolRun.start(QStringLiteral("xdotool"), gesture);
        ASSERT_TRUE(xdotoolRun.waitForStarted()) << c.name;
        // The whole text must be this file's URL and a line end, so a missing, wrong or doubled
        // drop fails.
        const bool delivered = waitUntil([&] { return target->dropped() == media.url.toString() + QLatin1Char('\n'); });
        xdotoolRun.waitForFinished();
        EXPECT_TRUE(delivered) << c.name << ": " << target->dropped().toStdString();
        EXPECT_TRUE(waitUntil([&] { return !panel; })) << c.name << ": the card closes after the drag";
        EXPECT_TRUE(controller->panels().isEmpty()) << c.name;
    }
}

TEST_F(QuickAccessControllerTest, UploadShowsProgressThenSaysWhatHappenedAndCloses)
{
    current.quickAccessAutoCloseSeconds = 1;
    // The callbacks read these flags by reference at each step, so the test can change the outcome
    // of an upload that is already running.
    bool signedIn = false;
    int signIns = 0;
    int uploads = 0;
    bool succeed = true;
    bool holdAtHalf = true;
    controller->actions.canUpload = [&] { return signedIn; };
    controller->actions.signIn = [&] { ++signIns; };
    controller->actions.upload = [&](CaptureMedia, std::function<void(double)> progress) -> QCoro::Task<bool> {
        ++uploads;
        QTimer half;
        half.setSingleShot(true);
        half.start(300);
        co_await half;
        progress(0.5);
        // Until the test has seen the half-way mark, however late a loaded machine lets it look.
        do {
            QTimer rest;
            rest.setSingleShot(true);
            rest.start(300);
            co_await rest;
        } while (holdAtHalf);
        co_return succeed;
    };

    controller->show(capture(QStringLiteral("cloud.png")));
    QuickAccessCardModel& model = card(0).model();
    model.setHovering(true);
    // Without a sign-in the button asks for one and starts nothing; the card stays, so the same
    // button can be used again.
    click(0, "upload");
    EXPECT_EQ(signIns, 1);
    EXPECT_EQ(uploads, 0);

    signedIn = true;
    click(0, "upload");
    // Progress reads zero right after the click, before the first report arrives 300 ms later: the
    // card shows that the upload has begun.
    EXPECT_EQ(model.uploadProgress(), 0.0);
    EXPECT_FALSE(card(0).findChild<QAbstractButton*>(QStringLiteral("copy"))->isVisible()) << "no buttons while uploading";
    // Goes straight to the model because the buttons are hidden now and could not be clicked.
    model.perform(Action::upload);
    EXPECT_EQ(uploads, 1) << "a second request while one runs is ignored";
    ASSERT_TRUE(waitUntil([&] { return model.uploadProgress() == 0.5; }));
    holdAtHalf = false;
    ASSERT_TRUE(waitUntil([&] { return model.confirmation().has_value(); }));
    EXPECT_EQ(model.confirmation(), QuickAccessCardModel::Confirmation::linkCopied);
    EXPECT_EQ(card(0).cardView().confirmationText(), L("Link copied"));
    EXPECT_TRUE(model.uploaded());
    EXPECT_FALSE(model.uploadProgress());
    // Longer than the one second of auto-close, so only the hover and the confirmation can be
    // keeping the card.
    QTest::qWait(1700);
    ASSERT_EQ(controller->panels().size(), 1) << "hovered: the confirmation holds the card";
    // The confirmation ends by itself even under the pointer, and its end does not close a hovered
    // card.
    ASSERT_TRUE(waitUntil([&] { return !model.confirmation(); }));
    EXPECT_EQ(controller->panels().size(), 1);

    model.setHovering(false);
    succeed = false;
    // Uploading again after a success: the failure also has to clear the uploaded mark left by the
    // first round.
    model.perform(Action::upload);
    ASSERT_TRUE(waitUntil([&] { return !model.uploadProgress(); }));
    EXPECT_FALSE(model.uploaded());
    EXPECT_FALSE(model.confirmation());
    ASSERT_TRUE(waitUntil([&] { return controller->panels().isEmpty(); }))
        << "a failed upload starts the timer again";

    // Uploaded without copying the link: the card says no more than what happened.
    succeed = true;
    // Auto-close is off here, so it is the end of the confirmation that closes the card and not
    // its ordinary time.
    current.quickAccessAutoClose = false;
    current.cloudCopyLink = false;
    controller->show(capture(QStringLiteral("away.png")));
    QPointer<HoverTrackingView> away = &card(0);
    away->model().perform(Action::upload);
    // The card may leave by itself, so the pointer is tested before the model is read.
    ASSERT_TRUE(waitUntil([&] { return away && away->model().confirmation().has_value(); }));
    EXPECT_EQ(away->model().confirmation(), QuickAccessCardModel::Confirmation::uploaded);
    EXPECT_EQ(away->cardView().confirmationText(), L("Uploaded to Pelmot Cloud"));
    ASSERT_TRUE(waitUntil([&] { return controller->panels().isEmpty(); }))
        << "the pointer elsewhere: the card leaves after the confirmation";
}

} // namespace
