// ctest-labels: gui
#include "Localization/L10n.h"
#include "Platform/GlobalHotKeys.h"
#include "Quillmark/Selection/ScrollingCaptureSession.h"
#include "Quillmark/Shared/HotKeyCenter.h"
#include "support/ScrollingCaptureFakes.h"
#include "support/TestEnvironment.h"

#include <QCoroTimer>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

using namespace pelmot;
using namespace pelmot::test;

namespace {

using Layout = FakeScrollingPage::Layout;

QImage rgb(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

// The first row where the two differ, −1 when they are equal, −2 when their sizes differ.
int firstDifferentRow(const QImage& actual, const QImage& expected)
{
    const QImage a = rgb(actual), b = rgb(expected);
    if (a.size() != b.size())
        return -2;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), std::size_t(a.width()) * 4) != 0)
            return y;
    return -1;
}

// Accepts every key and reports presses on demand.
class FakeGlobalHotKeys : public platform::GlobalHotKeys {
public:
    std::vector<bool> add(std::span<const Combination> combinations) override
    {
        for (const Combination& combination : combinations)
            keys[combination.keyCode] = combination.identifier;
        return std::vector<bool>(combinations.size(), true);
    }
    void remove(quint32 identifier) override
    {
        std::erase_if(keys, [identifier](const auto& entry) { return entry.second == identifier; });
    }
    void setHandler(std::function<void(quint32, bool)> h) override { handler = std::move(h); }
    void press(quint32 keyCode) { handler(keys.at(keyCode), false); }

    std::map<quint32, quint32> keys;
    std::function<void(quint32, bool)> handler;
};

constexpr quint32 escapeKey = 53;
constexpr quint32 returnKey = 36;

// A page the user scrolls by `drift` lines a frame, with the session's Esc and Return reached
// through `keys`.
struct ScrolledByHand {
    explicit ScrolledByHand(double drift)
    {
        page.pointer = page.inside();
        page.driftPerFrame = drift;
    }
    ScrollingCaptureEnvironment environment()
    {
        ScrollingCaptureEnvironment environment = page.environment();
        environment.hotKeys = &center;
        return environment;
    }

    FakeGlobalHotKeys keys;
    HotKeyCenter center{keys};
    FakeScrollingPage page{Layout{}};
};

class ScrollingCaptureSessionTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::en); }
};

} // namespace

// The session scrolls by itself in either direction and at either pixel density, reads the static
// bands to size its steps, and stops at the end of the page without a message.
TEST_F(ScrollingCaptureSessionTest, AutoScrollingStitchesTheWholePageAndStopsAtItsEnd)
{
    const struct {
        const char* name;
        Layout layout;
        // The step once the bands are known: 0.6 of the visible part, in points.
        int step;
    } cases[] = {
        {"vertical", Layout{}, 122},
        {"sideways", Layout{.horizontal = true}, 122},
        {"twice the pixels", Layout{.frameLines = 480, .scale = 2}, 133},
        {"sideways at twice the pixels", Layout{.frameLines = 480, .scale = 2, .horizontal = true}, 133},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeScrollingPage page(c.layout);
        ScrollingCaptureSession session(page.area(), page.environment());
        RunningScrollingCapture running(session);
        session.startAutoScroll(c.layout.horizontal);
        ASSERT_TRUE(running.waitDone());

        ASSERT_TRUE(running.result());
        EXPECT_EQ(firstDifferentRow(*running.result(), page.wholePage()), -1);
        EXPECT_EQ(session.pixelScale(), c.layout.scale);
        EXPECT_TRUE(page.toasts.isEmpty());
        EXPECT_EQ(page.display->autoScrolling, c.layout.horizontal);
        EXPECT_TRUE(page.display->pillsHidden);
        EXPECT_TRUE(page.display->closed);
        ASSERT_GE(page.scrolls.size(), 4);
        // The first step comes before the bands are known: 0.6 of the whole length.
        const double length = c.layout.frameLines / c.layout.scale;
        EXPECT_EQ(page.scrolls.front(), -int(0.6 * length));
        EXPECT_TRUE(std::all_of(page.scrolls.begin() + 1, page.scrolls.end(), [&](int d) { return d == -c.step; }))
            << page.scrolls.size() << " steps, the second " << page.scrolls[1];
        // The end is a step that leaves the page as it was.
        EXPECT_EQ(page.position, page.lastPosition());
    }
}

// Each miss sends the page back half a step; the third ends the capture with what it has and says so.
TEST_F(ScrollingCaptureSessionTest, AutoScrollingThatLosesThePageStopsEarlyWithWhatItHas)
{
    FakeScrollingPage page(Layout{});
    page.scrollFactor = 3; // every scroll goes three times as far as asked
    ScrollingCaptureSession session(page.area(), page.environment());
    RunningScrollingCapture running(session);
    session.startAutoScroll(false);
    ASSERT_TRUE(running.waitDone());

    ASSERT_TRUE(running.result());
    EXPECT_EQ(running.result()->height(), page.layout().frameLines) << "only the first frame lines up";
    EXPECT_EQ(page.toasts, QStringList{QStringLiteral("Couldn’t line up the rest of the page. Saved what was captured.")});
    ASSERT_GE(page.scrolls.size(), 2);
    EXPECT_EQ(page.scrolls[0], -144);
    EXPECT_EQ(page.scrolls[1], 72) << "the step after a miss goes back by half a step";
    EXPECT_EQ(page.display->warning, QStringLiteral("Scrolling too fast"));
}

// Neither a page that is busy for a moment nor one that was looked at before Auto-Scroll is taken
// for the end of the page.
TEST_F(ScrollingCaptureSessionTest, AutoScrollingGoesOnToTheEndOfAPageThatAnswersLateOrWasRestedOn)
{
    const struct {
        const char* name;
        int busyAtScroll;
        bool restedOn;
    } cases[] = {
        {"busy for a second mid-scroll", 3, false},
        {"rested on before Auto-Scroll", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeScrollingPage page(Layout{});
        page.busyAtScroll = c.busyAtScroll;
        page.busyFor = std::chrono::seconds(1);
        ScrollingCaptureEnvironment environment = page.environment();
        environment.pageAnswerTime = ScrollingCaptureEnvironment{}.pageAnswerTime;
        if (c.restedOn)
            page.pointer = page.inside();
        ScrollingCaptureSession session(page.area(), std::move(environment));
        RunningScrollingCapture running(session);
        if (c.restedOn)
            ASSERT_TRUE(waitUntil([&] { return page.captures >= 20; }));
        session.startAutoScroll(false);
        ASSERT_TRUE(running.waitDone());

        ASSERT_TRUE(running.result());
        EXPECT_EQ(firstDifferentRow(*running.result(), page.wholePage()), -1)
            << running.result()->height() << " of " << page.wholePage().height() << " lines";
        EXPECT_TRUE(page.toasts.isEmpty());
    }
}

// A screen that cannot be captured any more ends the capture with its error, not with a part of the page.
TEST_F(ScrollingCaptureSessionTest, GrabsThatKeepFailingEndTheCaptureWithTheirError)
{
    for (const bool autoScrolling : {false, true}) {
        SCOPED_TRACE(autoScrolling ? "auto-scrolling" : "by hand");
        FakeScrollingPage page(Layout{});
        page.pointer = page.inside();
        page.driftPerFrame = 40;
        page.framesBeforeGrabsFail = 5;
        ScrollingCaptureSession session(page.area(), page.environment());
        RunningScrollingCapture running(session);
        if (autoScrolling)
            session.startAutoScroll(false);
        ASSERT_TRUE(running.waitDone());

        EXPECT_FALSE(running.result());
        ASSERT_TRUE(session.failure());
        EXPECT_EQ(session.failure()->message, QStringLiteral("The screen could not be captured."));
        EXPECT_TRUE(page.display->closed);
        EXPECT_TRUE(page.toasts.isEmpty());
    }
}

TEST_F(ScrollingCaptureSessionTest, CancellingGivesNothingEvenWithFramesStitched)
{
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Esc" : "Cancel");
        ScrolledByHand world(30);
        FakeScrollingPage& page = world.page;
        ScrollingCaptureSession session(page.area(), world.environment());
        RunningScrollingCapture running(session);
        ASSERT_TRUE(waitUntil([&] { return page.display->previews >= 3; }));
        if (byKey)
            world.keys.press(escapeKey);
        else
            page.display->actions.cancel();
        ASSERT_TRUE(running.waitDone());
        EXPECT_FALSE(running.result());
        EXPECT_TRUE(world.keys.keys.empty()) << "Esc and Return are given back";
        EXPECT_TRUE(page.display->closed);
    }
}

TEST_F(ScrollingCaptureSessionTest, FinishingByHandGivesWhatWasStitchedOrNothingBeforeAFrame)
{
    {
        SCOPED_TRACE("Return after scrolling by hand");
        ScrolledByHand world(50);
        FakeScrollingPage& page = world.page;
        ScrollingCaptureSession session(page.area(), world.environment());
        RunningScrollingCapture running(session);
        ASSERT_TRUE(waitUntil([&] { return page.position == page.lastPosition() && page.captures > 100; }));
        world.keys.press(returnKey);
        ASSERT_TRUE(running.waitDone());
        ASSERT_TRUE(running.result());
        EXPECT_EQ(firstDifferentRow(*running.result(), page.wholePage()), -1);
        EXPECT_TRUE(page.scrolls.isEmpty()) << "scrolling by hand posts no scroll";
        EXPECT_FALSE(page.display->autoScrolling);
        EXPECT_TRUE(page.display->pillsHidden) << "the first append fixes the direction";
    }
    {
        SCOPED_TRACE("Done while the pointer never entered the area: the page as it stood");
        FakeScrollingPage page(Layout{});
        ScrollingCaptureSession session(page.area(), page.environment());
        RunningScrollingCapture running(session);
        ASSERT_TRUE(waitUntil([&] { return page.display->pausedHintVisible; }));
        page.display->actions.done();
        ASSERT_TRUE(running.waitDone());
        ASSERT_TRUE(running.result());
        EXPECT_EQ(running.result()->height(), page.layout().frameLines);
        EXPECT_EQ(page.captures, 1);
    }
}

// On a slow machine the stitchers may take longer than the hand takes to scroll a frame's length:
// frames are still taken at the loop's pace, and each one, the last before Return included, ends
// up in the picture. Here no stitch can start until the page has scrolled to its end.
TEST_F(ScrollingCaptureSessionTest, FramesTakenByHandWhileTheStitchersAreBusyAreAllStitched)
{
    ScrolledByHand world(100);
    FakeScrollingPage& page = world.page;
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    QSemaphore busy;
    pool.start([&busy] { busy.acquire(); });
    ScrollingCaptureSession session(page.area(), world.environment());
    RunningScrollingCapture running(session);
    int capturesAtTheEnd = 0;
    const bool scrolledToTheEnd = waitUntil([&] {
        if (page.position != page.lastPosition())
            return false;
        // The frame that showed the end, not only the one that scrolled there.
        capturesAtTheEnd = capturesAtTheEnd ? capturesAtTheEnd : page.captures;
        return page.captures > capturesAtTheEnd;
    });
    world.keys.press(returnKey);
    busy.release();
    const bool done = running.waitDone();
    pool.setMaxThreadCount(threads);
    ASSERT_TRUE(scrolledToTheEnd) << "no frame was taken after the first while it waited for the stitchers";
    ASSERT_TRUE(done);
    ASSERT_TRUE(running.result());
    EXPECT_EQ(firstDifferentRow(*running.result(), page.wholePage()), -1);
}

// The page as it stood at the start is captured wherever the pointer is; then, outside the area,
// nothing is captured and the hint shows; back inside, capturing resumes.
TEST_F(ScrollingCaptureSessionTest, ThePointerOutsideTheAreaPausesCapturingByHand)
{
    FakeScrollingPage page(Layout{});
    ScrollingCaptureSession session(page.area(), page.environment());
    RunningScrollingCapture running(session);
    ASSERT_TRUE(waitUntil([&] { return page.display->pausedHintVisible; }));
    EXPECT_EQ(page.captures, 1) << "the first frame comes before the hint";
    QTest::qWait(30);
    EXPECT_EQ(page.captures, 1);

    page.pointer = page.inside();
    ASSERT_TRUE(waitUntil([&] { return page.captures > 1; }));
    EXPECT_FALSE(page.display->pausedHintVisible);

    page.pointer = page.outside();
    ASSERT_TRUE(waitUntil([&] { return page.display->pausedHintVisible; }));
    session.startAutoScroll(false);
    const int before = page.captures;
    ASSERT_TRUE(waitUntil([&] { return page.captures > before; })) << "auto-scrolling captures wherever the pointer is";
    EXPECT_FALSE(page.display->pausedHintVisible);
    page.display->actions.cancel();
    ASSERT_TRUE(running.waitDone());
}

// By hand the warnings come and go, and misses never end the capture.
TEST_F(ScrollingCaptureSessionTest, ScrollingBackOrTooFastByHandWarnsAndGoesOn)
{
    FakeScrollingPage page(Layout{});
    page.pointer = page.inside();
    page.driftPerFrame = 40;
    ScrollingCaptureSession session(page.area(), page.environment());
    RunningScrollingCapture running(session);
    ASSERT_TRUE(waitUntil([&] { return page.display->previews >= 2; }));

    page.driftPerFrame = -40;
    ASSERT_TRUE(waitUntil([&] { return page.display->warning == QStringLiteral("Scroll back down to continue"); }));
    page.driftPerFrame = 0;
    page.position += 400; // past what one frame shows
    ASSERT_TRUE(waitUntil([&] { return page.display->warning == QStringLiteral("Scrolling too fast"); }));
    QTest::qWait(30);
    EXPECT_FALSE(running.isDone());

    page.position -= 400;
    page.driftPerFrame = 40;
    ASSERT_TRUE(waitUntil([&] { return !page.display->warning.has_value(); })) << "the next append clears the warning";
    page.display->actions.done();
    ASSERT_TRUE(running.waitDone());
    EXPECT_TRUE(running.result());
}

// A page that goes past the first frame before anything lined up is as much too fast: the rows
// in between would be missing without a word.
TEST_F(ScrollingCaptureSessionTest, ScrollingTooFastBeforeTheFirstAppendWarnsToo)
{
    FakeScrollingPage page(Layout{});
    page.pointer = page.inside();
    ScrollingCaptureSession session(page.area(), page.environment());
    RunningScrollingCapture running(session);
    ASSERT_TRUE(waitUntil([&] { return page.captures >= 2; }));
    EXPECT_FALSE(page.display->warning.has_value()) << "a page at rest";

    page.position += 400;
    ASSERT_TRUE(waitUntil([&] { return page.display->warning == QStringLiteral("Scrolling too fast"); }));
    page.position -= 300;
    ASSERT_TRUE(waitUntil([&] { return page.display->previews >= 1; })) << "back within reach, the capture goes on";
    EXPECT_FALSE(page.display->warning.has_value());
    page.display->actions.done();
    ASSERT_TRUE(running.waitDone());
    ASSERT_TRUE(running.result());
    EXPECT_EQ(running.result()->height(), page.layout().frameLines + 100);
}

// A frame still being captured when the session ends is not stitched and shows nothing.
TEST_F(ScrollingCaptureSessionTest, AFrameArrivingAfterTheEndChangesNothing)
{
    FakeScrollingPage page(Layout{});
    page.pointer = page.inside();
    page.driftPerFrame = 40;
    QTimer gate;
    bool holding = false;
    int held = 0;
    ScrollingCaptureEnvironment environment = page.environment();
    auto capture = environment.capture;
    environment.capture = [&, capture](Rect rect) -> QCoro::Task<std::expected<QImage, CaptureError>> {
        return [](QTimer* gate, bool holding, int* held, auto capture, Rect rect)
                   -> QCoro::Task<std::expected<QImage, CaptureError>> {
            if (holding) {
                ++*held;
                co_await *gate;
            }
            auto capturing = capture(rect);
            co_return co_await capturing;
        }(&gate, holding, &held, capture, rect);
    };
    ScrollingCaptureSession session(page.area(), environment);
    RunningScrollingCapture running(session);
    ASSERT_TRUE(waitUntil([&] { return page.display->previews >= 2; }));
    gate.setSingleShot(true);
    gate.start(std::chrono::hours(1));
    holding = true;
    ASSERT_TRUE(waitUntil([&] { return held == 1; }));
    page.display->actions.done();
    ASSERT_TRUE(running.waitDone());
    const QImage result = *running.result();

    gate.start(0);
    QTest::qWait(50);
    EXPECT_EQ(page.display->changesAfterClose, 0);
    EXPECT_EQ(held, 1) << "no capture after the late one";
}
