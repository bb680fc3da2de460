// ctest-labels: x11
// Runs on a private X server without a window manager, whose monitors and work area the test sets
// as a display tool and a window manager would.
#include "Platform/Screens.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace pelmot;
using namespace pelmot::test;
using platform::Screens;

namespace {

const bool started = startPrivateXServer(QSize(3200, 1080), {{QRect(0, 0, 1920, 1080)}});

bool run(const QString& command) { return std::system(command.toLocal8Bit().constData()) == 0; }

std::vector<Rect> frames()
{
    std::vector<Rect> frames;
    for (const platform::Screen& screen : Screens::all())
        frames.push_back(screen.frame);
    return frames;
}

std::vector<Rect> visibleFrames()
{
    std::vector<Rect> frames;
    for (const platform::Screen& screen : Screens::all())
        frames.push_back(screen.visibleFrame);
    return frames;
}

// Sets the work area of each desktop (x, y, width, height in root pixels) and the current desktop.
bool setWorkAreas(const QString& areas, int currentDesktop)
{
    return run(QStringLiteral("xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA '%1' "
                              "&& xprop -root -f _NET_CURRENT_DESKTOP 32c -set _NET_CURRENT_DESKTOP %2")
                   .arg(areas)
                   .arg(currentDesktop));
}

class ScreensX11 : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(started) << "the private X server did not start"; }
};

} // namespace

TEST_F(ScreensX11, MonitorsSetAndDeletedWhileRunningAreSeenAndToldOnOnce)
{
    ASSERT_EQ(frames(), std::vector<Rect>{Rect(0, 0, 1920, 1080)});
    QSignalSpy changed(&Screens::instance(), &Screens::changed);

    ASSERT_TRUE(run(QStringLiteral("xrandr --setmonitor Right 1280/320x1024/256+1920+0 none")));
    const std::vector<Rect> two{Rect(0, 0, 1920, 1080), Rect(1920, 56, 1280, 1024)};
    ASSERT_TRUE(waitUntil([&] { return frames() == two; })) << "the added monitor is not seen";
    ASSERT_TRUE(waitUntil([&] { return changed.size() == 1; }));
    EXPECT_EQ(Screens::all()[1].identifier, QStringLiteral("Right"));

    ASSERT_TRUE(run(QStringLiteral("xrandr --delmonitor Right")));
    ASSERT_TRUE(waitUntil([&] { return frames().size() == 1; })) << "the deleted monitor is still seen";
    ASSERT_TRUE(waitUntil([&] { return changed.size() == 2; }));

    // The server announces a configuration of the root that changes nothing: nobody is told.
    ASSERT_TRUE(run(QStringLiteral("xrandr --setmonitor Right 1280/320x1024/256+1920+0 none "
                                   "&& xrandr --delmonitor Right")));
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(changed.size(), 2);
}

TEST_F(ScreensX11, TheVisibleFrameFollowsTheWorkAreaOfTheCurrentDesktop)
{
    QSignalSpy changed(&Screens::instance(), &Screens::changed);
    // A panel 30 pixels high at the top on the first desktop, 50 pixels wide at the left on the
    // second; y is up in points, so the top panel lowers the visible frame's top edge.
    ASSERT_TRUE(setWorkAreas(QStringLiteral("0, 30, 1920, 1050, 50, 0, 1870, 1080"), 0));
    ASSERT_TRUE(waitUntil([] { return visibleFrames() == std::vector<Rect>{Rect(0, 0, 1920, 1050)}; }));

    ASSERT_TRUE(run(QStringLiteral("xprop -root -f _NET_CURRENT_DESKTOP 32c -set _NET_CURRENT_DESKTOP 1")));
    ASSERT_TRUE(waitUntil([] { return visibleFrames() == std::vector<Rect>{Rect(50, 0, 1870, 1080)}; }));
    EXPECT_EQ(frames(), std::vector<Rect>{Rect(0, 0, 1920, 1080)}) << "the frame stays whole";
    ASSERT_TRUE(waitUntil([&] { return changed.size() == 2; }));

    // Written again with the same values: nothing to tell.
    ASSERT_TRUE(setWorkAreas(QStringLiteral("0, 30, 1920, 1050, 50, 0, 1870, 1080"), 1));
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(visibleFrames(), std::vector<Rect>{Rect(50, 0, 1870, 1080)});
}
