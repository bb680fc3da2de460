// ctest-labels: gui
#include "Quillmark/Selection/MouseTap.h"

#include "Platform/Screens.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pelmot;
using Event = MouseTap::Event;

TEST(MouseTap, NeverStartsOnX11AndStopsSafely)
{
    int calls = 0;
    MouseTap tap([&](const Event&) { ++calls; });
    tap.stop();
    EXPECT_FALSE(tap.start());
    tap.stop();
    tap.stop();
    EXPECT_EQ(calls, 0);
    BackgroundCursor::enable();
}

TEST(MouseTap, HandledEventsAreSwallowedAndFlippedToYUp)
{
    const double h = platform::Screens::primaryHeight();
    ASSERT_GT(h, 0);
    std::vector<Event> events;
    MouseTap tap([&](const Event& e) { events.push_back(e); });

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

TEST(MouseTap, DisabledNoticesPassThrough)
{
    int calls = 0;
    MouseTap tap([&](const Event&) { ++calls; });
    EXPECT_FALSE(tap.handle(MouseTap::tapDisabledByTimeout, QPointF(), 0));
    EXPECT_FALSE(tap.handle(MouseTap::tapDisabledByUserInput, QPointF(), 0));
    EXPECT_EQ(calls, 0);
}
