// ctest-labels: x11
#include "Quillmark/Selection/MouseTap.h"

#include "Platform/PointerGrab.h"
#include "Platform/Screens.h"
#include "support/TestEnvironment.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <vector>

using namespace pelmot;
using namespace pelmot::test;
using Event = MouseTap::Event;

namespace {

// A window of another X client that counts the presses it receives.
class OtherClient {
public:
    // Opens a connection of its own, so the X server sees a separate client although it lives in
    // the test's process. A grab held by the application can therefore keep clicks from this
    // window.
    explicit OtherClient(QRect frame)
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        // The values must stand in the order of their mask bits, lowest first: background,
        // override redirect, event mask. Override redirect keeps a window manager from moving or
        // framing the window, so it stays where the clicks are aimed.
        const uint32_t values[] = {screen->white_pixel, 1, XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, int16_t(frame.x()),
                          int16_t(frame.y()), uint16_t(frame.width()), uint16_t(frame.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_connection, m_window);
        // Without this the requests could still be under way when the first click is sent, and the
        // click would miss the window.
        xcb_aux_sync();
    }
    ~OtherClient() { xcb_disconnect(m_connection); }

    // The presses that arrived within `wait`.
    int pressesWithin(std::chrono::milliseconds wait)
    {
        int presses = 0;
        // The whole time is waited out even after a press has come, so a result of 1 also means
        // that no second press followed.
        const auto end = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < end) {
            // The condition never holds, so each call lasts its full 20 ms and paces the polling.
            waitUntil([] { return false; }, std::chrono::milliseconds(20));
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                // The top bit only marks events sent by another client with SendEvent; it is
                // masked off so that the type can be compared.
                if ((event->response_type & ~0x80) == XCB_BUTTON_PRESS)
                    ++presses;
                std::free(event);
            }
        }
        return presses;
    }

private:
    // Asks for a reply on this connection and waits for it. The server handles a client's requests
    // in order, so everything sent earlier is done by then. The reply belongs to the caller and is
    // freed here.
    void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t* m_connection;
    xcb_window_t m_window = 0;
};

void click(QPoint at)
{
    // execute returns when xdotool has exited, but the events may reach their clients later, so
    // callers still have to wait for them.
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                  QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace

TEST(MouseTap, TakesThePointerFromOtherClientsUntilStopped)
{
    OtherClient other(QRect(300, 300, 200, 200));
    click(QPoint(400, 400));
    ASSERT_EQ(other.pressesWithin(std::chrono::milliseconds(300)), 1) << "the window receives clicks at first";

    std::vector<Event> events;
    auto tap = std::make_unique<MouseTap>([&](const Event& e) { events.push_back(e); });
    ASSERT_TRUE(tap->start());
    click(QPoint(420, 410));
    EXPECT_EQ(other.pressesWithin(std::chrono::milliseconds(300)), 0) << "no click reaches it while the tap holds";
    ASSERT_TRUE(waitUntil([&] { return events.size() >= 2; }));
    const double h = platform::Screens::primaryHeight();
    // The pointer's move may be reported besides the click, so events are found by type and not by
    // position in the list.
    const auto down = std::ranges::find(events, Event::Type::down, &Event::type);
    ASSERT_NE(down, events.end());
    // Events carry y counted from the bottom of the primary screen: if that is 1080 high, 410 from
    // the top becomes 670.
    EXPECT_EQ(down->point, (Point{420, h - 410}));
    EXPECT_EQ(down->clickCount, 1);
    EXPECT_NE(std::ranges::find(events, Event::Type::up, &Event::type), events.end());

    // A second grab is refused while the first holds.
    MouseTap second([](const Event&) {});
    EXPECT_FALSE(second.start());

    // The second call checks that stopping a tap already stopped is allowed.
    tap->stop();
    tap->stop();
    click(QPoint(400, 400));
    EXPECT_EQ(other.pressesWithin(std::chrono::milliseconds(300)), 1) << "clicks reach it again afterwards";

    // Dropping a running tap gives the pointer back as well.
    ASSERT_TRUE(tap->start());
    tap.reset();
    click(QPoint(400, 400));
    EXPECT_EQ(other.pressesWithin(std::chrono::milliseconds(300)), 1);
}

TEST(MouseTap, HandledEventsAreSwallowedAndFlippedToYUp)
{
    const double h = platform::Screens::primaryHeight();
    ASSERT_GT(h, 0);
    std::vector<Event> events;
    MouseTap tap([&](const Event& e) { events.push_back(e); });

    // Each row is sent at (10, 20) and must be swallowed. An empty expectation means that this
    // happens without a callback, as for the release of the right button. Of the events reported,
    // only the left press carries its click count, and the right press carries no position.
    const struct {
        quint32 type;
        qint64 clickCount;
        std::optional<Event> expected;
    } cases[] = {
        {MouseTap::leftMouseDown, 2, Event{Event::Type::down, Point{10, h - 20}, 2}},
        {MouseTap::leftMouseUp, 1, Event{Event::Type::up, Point{10, h - 20}, 0}},
        {MouseTap::rightMouseDown, 1, Event{Event::Type::rightDown, Point{}, 0}},
        {MouseTap::rightMouseUp, 1, std::nullopt},
        {MouseTap::mouseMoved, 0, Event{Event::Type::moved, Point{10, h - 20}, 0}},
        {MouseTap::leftMouseDragged, 0, Event{Event::Type::dragged, Point{10, h - 20}, 0}},
    };
    // The tap is never started here: handle can be called directly, so the translation is checked
    // without a grab.
    for (const auto& c : cases) {
        events.clear();
        EXPECT_TRUE(tap.handle(c.type, QPointF(10, 20), c.clickCount)) << c.type;
        if (c.expected) {
            ASSERT_EQ(events.size(), 1u) << c.type;
            EXPECT_EQ(events[0], *c.expected) << c.type;
        } else {
            EXPECT_TRUE(events.empty()) << c.type;
        }
    }

    events.clear();
    tap.handle(MouseTap::mouseMoved, QPointF(0, 0), 0);
    EXPECT_EQ(events.at(0).point, (Point{0, h})) << "the top of the primary screen";
}

TEST(MouseTap, DisabledNoticesPassThroughAndTakeTheGrabAgain)
{
    int calls = 0;
    MouseTap tap([&](const Event&) { ++calls; });
    ASSERT_TRUE(tap.start());
    // The grab is ended without going through the tap, which still counts as started, so the
    // notice below finds it missing.
    platform::PointerGrab::system().stop();
    EXPECT_FALSE(tap.handle(MouseTap::tapDisabledByTimeout, QPointF(), 0));
    EXPECT_TRUE(platform::PointerGrab::system().isHeld());
    // This notice comes while the grab is held; it too must be passed on without a callback.
    EXPECT_FALSE(tap.handle(MouseTap::tapDisabledByUserInput, QPointF(), 0));
    EXPECT_EQ(calls, 0);
    tap.stop();
    EXPECT_FALSE(platform::PointerGrab::system().isHeld());
}
