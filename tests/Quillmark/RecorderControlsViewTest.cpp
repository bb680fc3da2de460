// ctest-labels: gui
#include "Quillmark/Recording/RecorderControlsView.h"
#include "Quillmark/Recording/RecordingSession.h"

#include "support/CountingRecordingSession.h"
#include "support/EnglishTexts.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QDateTime>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QTimeZone>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;
using platform::Screen;

namespace {

// Takes the whole frame and the part of it left free by bars such as a menu bar. The two members
// after these are the same for the screens of both placement tests.
Screen screen(Rect frame, Rect visible) { return Screen{frame, visible, 1, {}}; }

} // namespace

TEST(RecorderControlsView, PillSitsBelowTheAreaOrAtTheNearestPlaceOutsideIt)
{
    // The expected places below are worked out from this size. For the first case, x is 400 + (600
    // - 220) / 2 = 590 and y is 300 - 12 - 42 = 246.
    const Size pill{220, 42};
    // A 1920 × 1080 screen with a 30 pt bar at its top.
    const Screen primary = screen(Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1050));
    // A second screen to the right, and one below the primary.
    const Screen right = screen(Rect(1920, 0, 1280, 1024), Rect(1920, 0, 1280, 1024));
    // Here y grows upwards, so a screen below the primary has a negative y, and the bar at the top
    // of the primary takes away from its height rather than moving its origin.
    const Screen below = screen(Rect(0, -900, 1600, 900), Rect(0, -900, 1600, 900));
    const struct {
        const char* what;
        Rect area;
        std::vector<Screen> screens;
        // Follows a fixed preference: below the area, then above it, then beside it, then on
        // another screen, and inside it as the last resort. The wide area starts at y 20, and 20 -
        // 12 - 42 = -34 is off the screen, so the pill goes above, at 20 + 300 + 12 = 332. The
        // tall area leaves no room above either, so the pill goes to its right, at 200 + 400 + 12
        // = 612, centred on its height at (1000 - 42) / 2 = 479.
        Rect expected;
    } cases[] = {
        {"centred 12 pt below the area", Rect(400, 300, 600, 400), {primary}, Rect(590, 246, 220, 42)},
        {"kept 8 pt inside the left edge", Rect(0, 300, 100, 400), {primary}, Rect(8, 246, 220, 42)},
        {"kept 8 pt inside the right edge", Rect(1850, 300, 70, 400), {primary}, Rect(1692, 246, 220, 42)},
        {"a wide area at the bottom: just above it", Rect(100, 20, 1700, 300), {primary}, Rect(840, 332, 220, 42)},
        {"a tall area at the bottom: beside it", Rect(200, 0, 400, 1000), {primary}, Rect(612, 479, 220, 42)},
        {"the whole screen: the nearest corner of the screen beside it", Rect(0, 0, 1920, 1080), {primary, right},
         Rect(1928, 8, 220, 42)},
        {"the whole screen with one below: just below it", Rect(0, 0, 1920, 1080), {primary, below}, Rect(850, -54, 220, 42)},
        {"an area on no screen: the nearest edge of one", Rect(3500, 300, 200, 200), {primary, right},
         Rect(2972, 246, 220, 42)},
        {"the only screen, wholly recorded: inside, 16 pt up", Rect(0, 0, 1920, 1080), {primary}, Rect(850, 16, 220, 42)},
        {"no screens at all: inside the area", Rect(0, 0, 300, 200), {}, Rect(40, 16, 220, 42)},
        {"a tiny area keeps the pill's size", Rect(500, 10, 2, 2), {primary}, Rect(391, 24, 220, 42)},
    };
    for (const auto& c : cases) {
        const Rect placed = RecorderControlsView::placement(pill, c.area, c.screens);
        EXPECT_EQ(placed, c.expected) << c.what << ": " << rectToString(placed).toStdString();
        // Checked apart from the whole rectangle, so that a failure tells a resized pill from a
        // misplaced one. Even an area 2 pt wide must not shrink it.
        EXPECT_EQ(placed.size, pill) << c.what;
    }
}

TEST(RecorderControlsView, AnAreaFillingMostOfTheRightScreenKeepsThePillOnThatScreen)
{
    // 1920 × 1080 and 1366 × 768 pixels side by side, and an area of pixels 1920…3286 × 0…700,
    // which touches the border. Each screen's frame keeps its corner in pixels and its size in
    // points, so at 1.5 the screens no longer meet; laid out edge to edge, they only touch.
    const struct {
        const char* what;
        double scale;
        // The left edge of the right screen, in points. The left screen is 1920 / 1.5 = 1280 pt
        // wide at 1.5, so 1920 leaves a gap of 640 pt between the two, and 1280 makes them touch.
        double rightScreenX;
    } layouts[] = {{"at 1", 1, 1920}, {"at 1.5", 1.5, 1920}, {"at 1.5, edge to edge", 1.5, 1280}};
    const Size pill{220, 42};
    for (const auto& layout : layouts) {
        const double s = layout.scale;
        const Rect leftFrame(0, 0, 1920 / s, 1080 / s);
        // With y growing upwards, the offset of 1080 - 768 lines up the tops of the two screens.
        // At 1.5 this one runs from y 208 to 720.
        const Rect rightFrame(layout.rightScreenX, (1080 - 768) / s, 1366 / s, 768 / s);
        // Shares its top and both sides with the right screen, so the one free place there is the
        // strip of 68 pixels at the bottom. At 1.5 that is about 45.3 pt: enough for the pill's
        // 42, but not for the usual gap of 12 as well. The pill has to give up part of the gap
        // rather than move to the other screen.
        const Rect area(layout.rightScreenX, (1080 - 700) / s, 1366 / s, 700 / s);
        const Rect placed =
            RecorderControlsView::placement(pill, area, {screen(leftFrame, leftFrame), screen(rightFrame, rightFrame)});
        const bool onRightScreen = placed.minX() >= rightFrame.minX() && placed.maxX() <= rightFrame.maxX()
            && placed.minY() >= rightFrame.minY() && placed.maxY() <= rightFrame.maxY();
        EXPECT_TRUE(onRightScreen) << layout.what << ": " << rectToString(placed).toStdString();
        // Needed beside the check above, which a pill lying inside the recorded area would pass.
        EXPECT_FALSE(placed.intersects(area)) << layout.what << ": " << rectToString(placed).toStdString();
    }
}

TEST(RecorderControlsView, TimeReadsMinutesAndSecondsAndBlinksWhilePaused)
{
    // Having no time yet reads the same as zero seconds.
    EXPECT_EQ(RecorderControlsView::timeText(std::nullopt), "0:00");
    EXPECT_EQ(RecorderControlsView::timeText(0), "0:00");
    // Seconds are rounded before they are split into minutes, so 59.6 becomes 60 and carries over
    // to 1:00 instead of reading 0:60.
    EXPECT_EQ(RecorderControlsView::timeText(59.6), "1:00");
    EXPECT_EQ(RecorderControlsView::timeText(3600), "1:00:00");

    // A whole second, so the milliseconds added below are the position within the blink. The clock
    // is passed in, which lets the test check the phases without waiting.
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    EXPECT_EQ(RecorderControlsView::timeOpacity(false, reference), 1.0);
    // While paused, the first half of a second is dim and the second half is opaque: 0 ms gives
    // 0.35, 500 and 999 ms give 1.0, and 1000 ms starts over.
    EXPECT_EQ(RecorderControlsView::timeOpacity(true, reference), 0.35);
    EXPECT_EQ(RecorderControlsView::timeOpacity(true, reference.addMSecs(500)), 1.0);
    EXPECT_EQ(RecorderControlsView::timeOpacity(true, reference.addMSecs(999)), 1.0);
    EXPECT_EQ(RecorderControlsView::timeOpacity(true, reference.addMSecs(1000)), 0.35);
}

TEST(RecorderControlsView, AVideoHasACameraButtonAndAGifDoesNot)
{
    // The argument says whether the session records a GIF.
    CountingRecordingSession video(false);
    CountingRecordingSession gif(true);
    RecorderControlsView videoControls(video);
    RecorderControlsView gifControls(gif);
    EXPECT_EQ(videoControls.buttons().size(), 5u);
    EXPECT_EQ(gifControls.buttons().size(), 4u);
    // Callers must check for null before they use the camera button, as a GIF's controls have
    // none.
    EXPECT_EQ(gifControls.cameraButton(), nullptr);

    // With the time, that is six items and five.
    QStringList tips;
    for (QAbstractButton* button : videoControls.buttons())
        tips << button->toolTip();
    // Pins the order of the buttons as well as their texts.
    EXPECT_EQ(tips, QStringList({"Stop recording", "Pause", "Restart", "Delete recording", "Camera"}));
}

TEST(RecorderControlsView, ButtonsActOnTheSession)
{
    CountingRecordingSession session(false);
    RecorderControlsView controls(session);
    // Since click() does nothing on a disabled button, the counts below also show that the buttons
    // are enabled, and that the ones after the first still work once a stop has been asked for. A
    // count of exactly one rules out a button wired to two actions or connected twice.
    for (QAbstractButton* button : controls.buttons())
        button->click();
    EXPECT_EQ(session.stops, 1);
    EXPECT_EQ(session.pauses, 1);
    EXPECT_EQ(session.restarts, 1);
    EXPECT_EQ(session.cancels, 1);
    EXPECT_EQ(session.cameraToggles, 1);
}

TEST(RecorderControlsView, FollowsPauseAndCamera)
{
    CountingRecordingSession session(false);
    // Set before the controls are made, so the label has to read the session as it is built and
    // not wait for a tick.
    session.recorded = 61.2;
    RecorderControlsView controls(session);
    EXPECT_EQ(controls.timeLabel().text(), "1:01");
    EXPECT_EQ(controls.timeLabel().toolTip(), "Recording");
    EXPECT_EQ(controls.cameraButton()->property("symbol").toString(), "video.slash");

    // The checks follow with no event loop in between, so the controls must update within this
    // call.
    session.setPaused(true);
    EXPECT_EQ(controls.pauseButton().toolTip(), "Resume");
    EXPECT_EQ(controls.timeLabel().toolTip(), "Paused");
    // Blinking only changes how opaque it is.
    EXPECT_EQ(controls.timeLabel().palette().color(QPalette::WindowText).rgb(), QColor(255, 149, 0).rgb())
        << "orange while paused";
    session.setPaused(false);
    EXPECT_EQ(controls.pauseButton().toolTip(), "Pause");

    session.setCameraOn(true);
    EXPECT_EQ(controls.cameraButton()->property("symbol").toString(), "video.fill");

    // Changes the number without telling the controls, so the label can catch up only through its
    // own timer. waitUntil gives that timer the chance to fire.
    session.recorded = 125;
    EXPECT_TRUE(waitUntil([&] { return controls.timeLabel().text() == "2:05"; })) << "the time follows every half second";
}

TEST(RecorderControlsView, DraggingTheBackgroundMovesThePill)
{
    CountingRecordingSession session(false);
    auto controls = RecorderControlsView::showControls(session, Rect(100, 100, 400, 300));
    const QPoint start = controls->pos();
    // Close to the right edge at half height, to land on the background and not on a button.
    const QPointF inside(controls->width() - 3, controls->height() / 2.0);
    const QPointF global = controls->mapToGlobal(inside);
    // Positions are given on the screen and turned into the pill's own at the moment of sending.
    // The pill moves during the drag, so a local position worked out beforehand would be out of
    // date.
    const auto send = [&](QEvent::Type type, QPointF to, Qt::MouseButtons buttons) {
        QMouseEvent event(type, controls->mapFromGlobal(to), to, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(controls.get(), &event);
    };
    send(QEvent::MouseButtonPress, global, Qt::LeftButton);
    send(QEvent::MouseMove, global + QPointF(40, -25), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, global + QPointF(40, -25), Qt::NoButton);
    EXPECT_EQ(controls->pos(), start + QPoint(40, -25));
    // A move with no button held, after the release, must not go on with the drag.
    send(QEvent::MouseMove, global + QPointF(90, 90), Qt::NoButton);
    EXPECT_EQ(controls->pos(), start + QPoint(40, -25)) << "the pill stays where it was let go";
}

// The pill keeps the size it was shown with, at 0:00, for the whole recording.
TEST(RecorderControlsView, TheTimeNeverRunsIntoTheButtonsBesideIt)
{
    CountingRecordingSession session(false);
    auto controls = RecorderControlsView::showControls(session, Rect(100, 100, 400, 300));
    // Taken while the label reads 0:00, the shortest text, so the room for longer times must
    // already be part of it.
    const QSize shown = controls->size();
    const QLabel& time = controls->timeLabel();
    // These lie on either side of the steps where the text gets longer: 9:59 to 10:00, then 59:59
    // to 1:00:00. The last is 9:59:59, the longest with a single digit for the hours.
    for (const double seconds : {599.0, 600.0, 3599.0, 3600.0, 35999.0}) {
        session.recorded = seconds;
        // A change of pause shows the time at once, rather than at the next tick.
        session.setPaused(false);
        // The session was not paused before, so this relies on setPaused telling the controls even
        // when the value stays the same. Without that, the checks below would measure the previous
        // text.
        ASSERT_EQ(time.text(), RecorderControlsView::timeText(seconds));
        // Applies a pending layout now instead of in the event loop, so the sizes and positions
        // read below belong to the current text.
        controls->layout()->activate();
        const std::string what = time.text().toStdString();
        EXPECT_EQ(controls->size(), shown) << what;
        // A label cuts off text wider than itself without changing its geometry, so the check for
        // overlap alone would miss a time that does not fit.
        EXPECT_LE(QFontMetricsF(time.font()).horizontalAdvance(time.text()), time.width()) << what;
        for (QAbstractButton* button : controls->buttons())
            EXPECT_FALSE(time.geometry().intersects(button->geometry())) << what;
    }
}
