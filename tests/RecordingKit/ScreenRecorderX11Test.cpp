// ctest-labels: x11 media
// Recording a real window on the test display, with sound played into the test server's sink.
#include "Platform/CoordinateSpace.h"
#include "Platform/Screens.h"
#include "RecordingKit/ScreenRecorder.h"
#include "support/AnimatedWindow.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace pelmot {
namespace {

using namespace std::chrono_literals;

template <typename T>
T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

void runFor(std::chrono::milliseconds duration)
{
    test::waitUntil([] { return false; }, duration);
}

class ScreenRecorderX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window = std::make_unique<test::AnimatedWindow>(QRect(200, 150, 401, 301));
        ASSERT_TRUE(test::waitUntil([this] { return m_window->isExposed(); }));
        runFor(300ms);
    }

    Rect windowArea() const
    {
        return fromQtRect(QRectF(m_window->geometry()), platform::Screens::primaryHeight());
    }

    std::unique_ptr<test::AnimatedWindow> m_window;
};

TEST_F(ScreenRecorderX11Test, ThreeSecondsOfAWindow)
{
    const QString path = test::isolatedRoot() + QStringLiteral("/window.mp4");
    ScreenRecorder recorder(path);
    const auto started = wait(recorder.start(windowArea(), {}));
    ASSERT_TRUE(started) << started.error().message.toStdString();
    runFor(3000ms);
    const auto stopped = wait(recorder.stop());
    ASSERT_TRUE(stopped) << stopped.error().message.toStdString();

    const auto probed = test::probeMedia(path);
    ASSERT_TRUE(probed);
    EXPECT_NEAR(probed->duration, 3.0, 0.2);
    ASSERT_EQ(probed->count(QStringLiteral("video")), 1);
    EXPECT_EQ(probed->streams[0].width, 400) << "snapped to even pixels";
    EXPECT_EQ(probed->streams[0].height, 300);
    EXPECT_GT(test::videoPacketTimes(path).size(), 60u) << "a changing window gives most of the 90 frames";
}

TEST_F(ScreenRecorderX11Test, APauseOfOneSecondIsCutOut)
{
    const QString path = test::isolatedRoot() + QStringLiteral("/paused.mp4");
    ScreenRecorder recorder(path);
    ASSERT_TRUE(wait(recorder.start(windowArea(), {})));
    runFor(1000ms);
    recorder.pause();
    runFor(1000ms);
    recorder.resume();
    runFor(1000ms);
    ASSERT_TRUE(wait(recorder.stop()));
    const auto probed = test::probeMedia(path);
    ASSERT_TRUE(probed);
    EXPECT_NEAR(probed->duration, 2.0, 0.2);
}

TEST_F(ScreenRecorderX11Test, SystemSoundAndMicrophoneBecomeTwoTracks)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no test sound server";
    const QString tone = test::isolatedRoot() + QStringLiteral("/tone.wav");
    QProcess::execute(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                 QStringLiteral("sine=frequency=440:duration=4:sample_rate=48000"),
                                                 QStringLiteral("-af"), QStringLiteral("volume=0.5"), tone});
    ASSERT_TRUE(QFile::exists(tone));

    const QString path = test::isolatedRoot() + QStringLiteral("/sound.mp4");
    ScreenRecorder recorder(path);
    RecordingOptions options;
    options.systemAudio = true;
    options.microphone = true;
    const auto started = wait(recorder.start(windowArea(), options));
    ASSERT_TRUE(started) << started.error().message.toStdString();
    QProcess player;
    player.start(QStringLiteral("paplay"), {tone});
    runFor(2500ms);
    ASSERT_TRUE(wait(recorder.stop()));
    player.kill();
    player.waitForFinished();

    const auto probed = test::probeMedia(path);
    ASSERT_TRUE(probed);
    ASSERT_EQ(probed->count(QStringLiteral("audio")), 2);
    EXPECT_NEAR(probed->duration, 2.5, 0.2);
    EXPECT_LT(test::audioLevel(path, 1, 1.0, 2.0), 0.001) << "the silent test microphone is the second track";
    // The test sink plays a full-scale tone at about a tenth of its level; silence stays far
    // below a thousandth.
    EXPECT_GT(test::audioLevel(path, 0, 1.0, 2.0), 0.02) << "the tone was recorded";
}

} // namespace
} // namespace pelmot
