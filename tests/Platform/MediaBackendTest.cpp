// ctest-labels: media
#include "Platform/MediaBackend.h"
#include "support/TestEnvironment.h"

#include <QFile>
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

// The warm-up loads what the player will use, and no more: a plugin once loaded stays mapped for
// the life of the process. The sound server's output is the best ranked one installed here; the
// other audio outputs are tried only when it cannot play.
TEST(MediaBackend, LoadsOnlyTheAudioOutputThePlayerTriesFirst)
{
    const QFuture<void> started = mediaBackendStarted();
    ASSERT_TRUE(test::waitUntil([&] { return started.isFinished(); }, std::chrono::seconds(60)));
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains("/libgstpulseaudio.so"));
    for (const char* unused : {"/libgstjack.so", "/libgstoss4.so", "/libgstossaudio.so", "/libgstalsa.so"})
        EXPECT_FALSE(mapped.contains(unused)) << unused;
}

} // namespace
