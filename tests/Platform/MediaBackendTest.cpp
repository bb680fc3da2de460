// ctest-labels: media
#include "Platform/MediaBackend.h"
#include "support/TestEnvironment.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace pelmot::platform;
namespace test = pelmot::test;

namespace {

// Each test program starts on a new profile, so the backend has its plugins to scan here, as on a
// user's first start: the slow case that must not hold up the windows.
TEST(MediaBackend, StartsOnceWhileTheEventLoopKeepsTurning)
{
    const QFuture<void> started = mediaBackendStarted();
    bool turnedWhileStarting = false;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { turnedWhileStarting = turnedWhileStarting || !started.isFinished(); });
    ticker.start(0);
    ASSERT_TRUE(test::waitUntil([&] { return started.isFinished(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(turnedWhileStarting) << "the start runs beside the event loop, not inside it";
    EXPECT_TRUE(mediaBackendStarted().isFinished()) << "a later player waits for nothing";
}

} // namespace
