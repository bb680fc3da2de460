// ctest-labels: gui
#include "Quillmark/Recording/KeystrokeOverlay.h"
#include "Quillmark/Recording/KeystrokeView.h"

#include "support/FakeInputMonitor.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;
using Key = platform::InputMonitor::KeyDown;

namespace {

// Tests the panel that shows pressed keys, feeding it made-up key events through a fake input
// monitor. Two tests check the plain functions for a key's text and the panel's frame against
// tables; the others follow a key from the monitor to the model's text and on to the panel, which
// catches up only when events are handled. The monitor is declared before the overlay that refers
// to it, so it outlives it. This helper takes the characters second and the modifiers last, unlike
// the fields of KeyDown, so that most cases can leave the modifiers out.
Key key(std::optional<quint32> code, QString characters, bool control = false, bool option = false, bool shift = false,
        bool command = false)
{
    return Key{code, control, option, shift, command, std::move(characters)};
}

} // namespace

// Keys that type nothing are named by their code, such as 51 for Backspace; without a code the
// characters are put in upper case, which turns one ß into two letters. A modifier with neither is
// shown alone.
TEST(KeystrokeOverlay, DescribesModifiersInAFixedOrderThenTheKeyName)
{
    const struct {
        Key key;
        QString shown;
    } cases[] = {
        {key(8, "c", false, false, false, true), "Super+C"},
        {key(51, "", true, true), "Ctrl+Alt+Backspace"},
        // Super first and Shift last, whatever order they were pressed in.
        {key(0, "a", false, false, true, true), "Super+Shift+A"},
        {key(53, ""), "Esc"},
        {key(49, " "), "Space"},
        {key(49, " ", false, true), "Alt+Space"},
        {key(36, "\r"), "Return"},
        {key(48, "\t"), "Tab"},
        {key(123, ""), "Left"},
        {key(126, ""), "Up"},
        {key(0, "a"), "A"},
        {key(std::nullopt, "ß"), "SS"},
        {key(122, ""), "F1"},
        {key(std::nullopt, "", true), "Ctrl"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeystrokeOverlay::describe(c.key), c.shown) << c.shown.toStdString();
}

// The width is the area's less 20, kept between 1 and 520, and centred: 400 wide gives 380, at 100
// + 200 - 190 = 110. The bottom edge is 24 above the area's, and the height stays 60 even where
// the area is lower than that.
TEST(KeystrokeOverlay, PanelIsCentredNearTheBottomOfTheAreaAndNeverWithoutWidth)
{
    const struct {
        Rect area;
        Rect panel;
    } cases[] = {
        {Rect(100, 200, 600, 400), Rect(140, 224, 520, 60)},
        {Rect(100, 200, 400, 300), Rect(110, 224, 380, 60)},
        {Rect(-500, -300, 1000, 100), Rect(-260, -276, 520, 60)},
        // An area too narrow for any panel still gets a window of one point.
        {Rect(50, 50, 12, 12), Rect(55.5, 74, 1, 60)},
        {Rect(50, 50, 0, 0), Rect(49.5, 74, 1, 60)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeystrokeOverlay::panelFrame(c.area), c.panel) << rectToString(c.area).toStdString();
}

TEST(KeystrokeOverlay, ShowsTheLastKeyUntilAPauseAfterIt)
{
    FakeInputMonitor monitor;
    KeystrokeOverlay overlay(Rect(0, 0, 600, 400), monitor);
    QSignalSpy changes(&overlay.model(), &KeystrokeModel::textChanged);
    EXPECT_FALSE(overlay.panel().isVisible()) << "nothing to show before the first key";

    monitor.type(key(0, "a"));
    EXPECT_EQ(overlay.model().text(), "A");
    EXPECT_TRUE(overlay.panel().isVisible());
    // A repeat of the same key is no change for the panel's observers, but restarts the delay.
    monitor.type(key(0, "a"));
    EXPECT_EQ(changes.count(), 1);

    monitor.type(key(11, "b"));
    QElapsedTimer sinceLastKey;
    sinceLastKey.start();
    EXPECT_EQ(overlay.model().text(), "B");
    ASSERT_TRUE(waitUntil([&] { return overlay.model().text().isEmpty(); }));
    // The 20 ms allow for the stopwatch starting after the key was typed and for the timer's own
    // precision.
    EXPECT_GE(sinceLastKey.elapsed(), KeystrokeOverlay::clearMilliseconds - 20) << "emptied by an older key's delay";
    EXPECT_TRUE(waitUntil([&] { return !overlay.panel().isVisible(); })) << "an empty panel leaves the screen";
}

TEST(KeystrokeOverlay, AKeyStaysItsWholeDelayOnTheScreenHoweverLateItGetsThere)
{
    FakeInputMonitor monitor;
    KeystrokeOverlay overlay(Rect(0, 0, 600, 400), monitor);
    QSignalSpy drawings(&overlay.panel(), &KeystrokeView::drawn);
    const auto pressAndStall = [&] {
        monitor.type(key(0, "a"));
        // A busy machine: the panel is neither shown nor drawn for longer than the delay.
        QThread::msleep(KeystrokeOverlay::clearMilliseconds + 100);
        QElapsedTimer sinceFree;
        sinceFree.start();
        EXPECT_TRUE(waitUntil([&] { return overlay.model().text().isEmpty(); }));
        EXPECT_GE(sinceFree.elapsed(), KeystrokeOverlay::clearMilliseconds - 20)
            << "the delay starts when the key is drawn, not when it was pressed";
    };
    pressAndStall();
    // The same key again while it shows changes no text, yet its delay too waits for its drawing.
    monitor.type(key(0, "a"));
    const qsizetype drawn = drawings.count();
    // Makes sure the key is on the screen before it is pressed again, so the second round is a
    // true repeat and not a first showing.
    ASSERT_TRUE(waitUntil([&] { return drawings.count() > drawn; }));
    pressAndStall();
}

TEST(KeystrokeOverlay, AKeyWithoutANameEmptiesThePanelAtOnce)
{
    FakeInputMonitor monitor;
    KeystrokeOverlay overlay(Rect(0, 0, 600, 400), monitor);
    monitor.type(key(0, "a"));
    QElapsedTimer sinceEmptied;
    sinceEmptied.start();
    // The key left of 1 on ISO keyboards: no fixed name, and here it types nothing.
    monitor.type(key(10, ""));
    EXPECT_EQ(overlay.model().text(), "");
    EXPECT_TRUE(waitUntil([&] { return overlay.panel().shownText().isEmpty() && !overlay.panel().isVisible(); }));
    // A clear that came from the timer could not arrive before the full delay, so a shorter time
    // shows that the key itself did it.
    EXPECT_LT(sinceEmptied.elapsed(), KeystrokeOverlay::clearMilliseconds) << "not after the usual delay";
}

TEST(KeystrokeOverlay, AfterCloseKeysShowNothingAndNoClearIsPending)
{
    FakeInputMonitor monitor;
    KeystrokeOverlay overlay(Rect(0, 0, 600, 400), monitor);
    EXPECT_EQ(monitor.monitorCount(), 1);
    monitor.type(key(0, "a"));
    overlay.close();
    // Closing gives up the monitor at once, while the overlay object still exists.
    EXPECT_EQ(monitor.monitorCount(), 0);
    monitor.type(key(11, "b"));
    EXPECT_EQ(overlay.model().text(), "A") << "closing leaves the text as it was";
    QElapsedTimer waited;
    waited.start();
    // Waits 300 ms past the delay, so a clear left pending from the first key would have fired and
    // emptied the text.
    waitUntil([] { return false; }, std::chrono::milliseconds(KeystrokeOverlay::clearMilliseconds + 300));
    EXPECT_EQ(overlay.model().text(), "A");
    EXPECT_FALSE(overlay.panel().isVisible());
}
