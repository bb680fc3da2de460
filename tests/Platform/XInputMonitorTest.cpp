// ctest-labels: x11
#include "Platform/InputMonitor.h"

#include "support/KeyboardTesting.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QGuiApplication>
#include <QRasterWindow>

#include <gtest/gtest.h>

#include <vector>

using namespace pelmot;
using namespace pelmot::test;
using platform::InputMonitor;

namespace {

// A display of our own without a window manager, so no other client's grab or focus rule gets
// between xdotool and the server.
const bool ownDisplay = startPrivateXServer(QSize(1280, 800), {{QRect(0, 0, 1280, 800)}});

// What the monitors reported, in order of arrival. Declare it before the MonitorScope that fills
// it: the callbacks keep a reference, and reverse destruction removes them first.
struct Recorded {
    std::vector<InputMonitor::MouseDown> presses;
    std::vector<InputMonitor::KeyDown> keys;
};

// Keeps one mouse and one key monitor registered for the length of a test, so that a failed
// ASSERT, which returns early, still removes them.
class MonitorScope {
public:
    explicit MonitorScope(Recorded& recorded)
    {
        InputMonitor& monitor = InputMonitor::system();
        m_tokens.push_back(monitor.addMouseDownMonitor([&recorded](const auto& press) { recorded.presses.push_back(press); }));
        m_tokens.push_back(monitor.addKeyDownMonitor([&recorded](const auto& key) { recorded.keys.push_back(key); }));
    }
    ~MonitorScope()
    {
        // A registration that failed left an empty token, which has nothing to remove.
        for (const auto& token : m_tokens)
            if (token)
                InputMonitor::system().removeMonitor(*token);
    }
    // Index 0 is the mouse monitor and 1 the key monitor, in the order the constructor pushed
    // them.
    bool installed() const { return m_tokens[0] && m_tokens[1]; }

private:
    std::vector<std::optional<InputMonitor::Token>> m_tokens;
};

// Moves and clicks in one xdotool run. Buttons are numbered as X does: 1 left, 2 middle, 3 right,
// 4 a wheel step.
bool click(int x, int y, int button)
{
    return xdotool({"mousemove", QString::number(x), QString::number(y), "click", QString::number(button)});
}

} // namespace

// Raw events carry no position: a press is placed where the pointer is when it is handled, so each
// press is awaited before the pointer moves on.
TEST(XInputMonitor, ReportsLeftAndRightPressesWhereThePointerIs)
{
    ASSERT_TRUE(ownDisplay);
    Recorded recorded;
    MonitorScope scope(recorded);
    ASSERT_TRUE(scope.installed());

    ASSERT_TRUE(click(300, 200, 1));
    ASSERT_TRUE(waitUntil([&] { return recorded.presses.size() == 1; }));
    ASSERT_TRUE(click(640, 410, 3));
    ASSERT_TRUE(waitUntil([&] { return recorded.presses.size() == 2; }));
    // Middle presses and wheel steps are no clicks; a drag counts once, where it starts.
    ASSERT_TRUE(click(10, 10, 2));
    ASSERT_TRUE(click(10, 10, 4));
    ASSERT_TRUE(xdotool({"mousemove", "100", "100", "mousedown", "1"}));
    // At least 3, not exactly 3: a wrongly reported middle or wheel press then shows up in the
    // exact count below instead of as a timeout here.
    ASSERT_TRUE(waitUntil([&] { return recorded.presses.size() >= 3; }));
    // The button goes up 50 points away from where it went down, so a press placed at the drag's
    // end would read (150, 150). The x typed last marks everything before it as handled.
    ASSERT_TRUE(xdotool({"mousemove", "150", "150", "mouseup", "1", "key", "x"}));
    ASSERT_TRUE(waitUntil([&] { return !recorded.keys.empty(); }));

    ASSERT_EQ(recorded.presses.size(), 3u);
    EXPECT_EQ(recorded.presses[0].location, QPointF(300, 200));
    EXPECT_FALSE(recorded.presses[0].right);
    EXPECT_EQ(recorded.presses[1].location, QPointF(640, 410));
    EXPECT_TRUE(recorded.presses[1].right);
    EXPECT_EQ(recorded.presses[2].location, QPointF(100, 100));
    EXPECT_FALSE(recorded.presses[2].right);
}

TEST(XInputMonitor, ReportsKeysWithTheirModifiersButNotModifiersAlone)
{
    ASSERT_TRUE(ownDisplay);
    Recorded recorded;
    MonitorScope scope(recorded);
    ASSERT_TRUE(scope.installed());

    ASSERT_TRUE(xdotool({"key", "shift"}));
    ASSERT_TRUE(xdotool({"key", "super+c"}));
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+Tab"}));
    ASSERT_TRUE(xdotool({"key", "super+shift+a"}));
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(xdotool({"key", "F1"}));
    ASSERT_TRUE(xdotool({"key", "x"}));
    ASSERT_TRUE(waitUntil([&] { return recorded.keys.size() >= 6; }));
    // Six keys are already in; this pause gives an unwanted seventh time to arrive before the
    // exact count.
    waitUntil([] { return false; }, std::chrono::milliseconds(200));

    ASSERT_EQ(recorded.keys.size(), 6u) << "the Shift key alone is no key press";
    // The lone Shift leaves no entry, so index 0 is super+c, the second key sent. Super is
    // reported as command and, below, alt as option.
    const auto& command = recorded.keys[0];
    EXPECT_EQ(command.virtualKeyCode, 8u);
    EXPECT_EQ(command.charactersIgnoringModifiers, "c");
    EXPECT_TRUE(command.command);
    EXPECT_FALSE(command.control || command.option || command.shift);

    const auto& switcher = recorded.keys[1];
    EXPECT_EQ(switcher.virtualKeyCode, 48u);
    EXPECT_TRUE(switcher.control && switcher.option);
    EXPECT_FALSE(switcher.shift || switcher.command);

    const auto& shifted = recorded.keys[2];
    // Zero is the code of the A key here, so a code of 0 cannot be read as "no key".
    EXPECT_EQ(shifted.virtualKeyCode, 0u);
    EXPECT_EQ(shifted.charactersIgnoringModifiers, "a") << "characters are those without modifiers";
    EXPECT_TRUE(shifted.shift && shifted.command);

    EXPECT_EQ(recorded.keys[3].virtualKeyCode, 53u);
    EXPECT_FALSE(recorded.keys[3].shift) << "modifiers are let go with their keys";
    EXPECT_EQ(recorded.keys[4].virtualKeyCode, 122u);
    EXPECT_EQ(recorded.keys[4].charactersIgnoringModifiers, "") << "F1 types nothing";
    EXPECT_EQ(recorded.keys[5].charactersIgnoringModifiers, "x");
}

TEST(XInputMonitor, AHeldKeyRepeats)
{
    ASSERT_TRUE(ownDisplay);
    Recorded recorded;
    MonitorScope scope(recorded);
    ASSERT_TRUE(xdotool({"keydown", "x"}));
    // Three entries are the first press and two repeats. The result is kept and asserted only
    // after the keyup, since returning here would leave x held down on the display the other tests
    // share.
    const bool repeated = waitUntil([&] { return recorded.keys.size() >= 3; });
    ASSERT_TRUE(xdotool({"keyup", "x", "key", "y"}));
    ASSERT_TRUE(repeated) << "each repeat is a key press of its own";
    // back() needs a non-empty list, which the assertion above guarantees. The y is sent after x
    // is released, so its arrival closes the run of repeats.
    ASSERT_TRUE(waitUntil([&] { return recorded.keys.back().charactersIgnoringModifiers == "y"; }));
    const std::size_t afterRelease = recorded.keys.size();
    // Stops one short of the end, because the last entry is the y: with 5 entries, 0 to 3 must be
    // x.
    for (std::size_t i = 0; i + 1 < afterRelease; ++i)
        EXPECT_EQ(recorded.keys[i].charactersIgnoringModifiers, "x");
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(recorded.keys.size(), afterRelease) << "no repeats once the key is up";
}

TEST(XInputMonitor, PressesOnOurOwnWindowsAreNotReportedUnlessTheyLetClicksThrough)
{
    ASSERT_TRUE(ownDisplay);
    OwnTestWindow own(QRect(400, 300, 200, 100), Qt::darkGreen);
    OwnTestWindow clickThrough(QRect(800, 300, 200, 100), Qt::darkBlue);
    clickThrough.window()->setFlag(Qt::WindowTransparentForInput);
    ASSERT_TRUE(waitUntil([&] { return clickThrough.window()->isExposed(); }));

    Recorded recorded;
    MonitorScope scope(recorded);
    // A key typed after the press, before the pointer moves on, marks the press as handled: both
    // travel on the monitor's one connection, in order.
    ASSERT_TRUE(xdotool({"mousemove", "450", "350", "click", "1", "key", "x"}));
    ASSERT_TRUE(waitUntil([&] { return recorded.keys.size() == 1; }));
    // (850, 350) lies inside clickThrough, which spans 800 to 999 by 300 to 399, as (450, 350) lay
    // inside own; only the input flag tells the two cases apart.
    ASSERT_TRUE(click(850, 350, 1));
    ASSERT_TRUE(waitUntil([&] { return !recorded.presses.empty(); }));

    ASSERT_EQ(recorded.presses.size(), 1u) << "the press on our own window is not reported";
    EXPECT_EQ(recorded.presses[0].location, QPointF(850, 350));
}

TEST(XInputMonitor, EveryMonitorGetsEveryEventUntilRemoved)
{
    ASSERT_TRUE(ownDisplay);
    InputMonitor& monitor = InputMonitor::system();
    int first = 0;
    int second = 0;
    const auto a = monitor.addMouseDownMonitor([&](const auto&) { ++first; });
    const auto b = monitor.addMouseDownMonitor([&](const auto&) { ++second; });
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(click(20, 20, 1));
    ASSERT_TRUE(waitUntil([&] { return first == 1 && second == 1; }));

    monitor.removeMonitor(*a);
    // Removing the same token again must do nothing, and in particular must leave the second
    // monitor registered.
    monitor.removeMonitor(*a);
    ASSERT_TRUE(click(30, 30, 1));
    // The second monitor's count shows that this click was dispatched, so the first one's count is
    // not read too early.
    ASSERT_TRUE(waitUntil([&] { return second == 2; }));
    EXPECT_EQ(first, 1);
    monitor.removeMonitor(*b);
}
