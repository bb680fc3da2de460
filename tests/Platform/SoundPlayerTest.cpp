// ctest-labels: media
#include "Platform/SoundPlayer.h"

#include "support/PrivateSoundServer.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace pelmot::platform;
using namespace std::chrono_literals;

namespace {

// A tone as a WAVE file: a square wave sampled at 8 kHz, 0.3 s unless asked otherwise.
QByteArray tone(int samples = 2400)
{
    // The RIFF size leaves out its own first 8 bytes: the header is 44 bytes, hence 36 plus the
    // data. For 2400 samples that is 4836 in a file of 4844 bytes.
    QByteArray wav("RIFF");
    // Both helpers append the value's bytes in the host's order, which is the order WAVE expects
    // on a little-endian machine.
    auto u32 = [&](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    u32(36 + samples * 2);
    wav.append("WAVEfmt ");
    // A 16-byte format block: PCM, one channel, 8000 samples a second, 16000 bytes a second, 2
    // bytes a frame, 16 bits a sample.
    u32(16); u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
    wav.append("data");
    u32(samples * 2);
    // The sign flips every 10 samples, so a period is 20 samples, or 400 Hz at 8 kHz.
    for (int i = 0; i < samples; ++i)
        u16(quint16((i / 10) % 2 ? 4000 : -4000));
    return wav;
}

// Looks only at whether the variable is set; it does not try to connect.
bool audioServerRunning() { return !qEnvironmentVariableIsEmpty("PULSE_SERVER"); }

} // namespace

TEST(SoundPlayer, FindsThemeSoundsInTheDataFoldersAndNothingElse)
{
    const auto player = SoundPlayer::create();
    EXPECT_TRUE(player->themeSoundPath(QStringLiteral("bell")).endsWith(QStringLiteral("/sounds/freedesktop/stereo/bell.oga")));
    EXPECT_TRUE(player->themeSoundPath(QStringLiteral("no-such-sound")).isEmpty());
    // Joined to the theme's folder as it stands, this name would lead back to the bell found
    // above, so the empty result shows that a name cannot walk through folders.
    EXPECT_TRUE(player->themeSoundPath(QStringLiteral("../stereo/bell")).isEmpty());

    // The user's own data folder comes first.
    const QString own = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                        + QStringLiteral("/sounds/freedesktop/stereo");
    ASSERT_TRUE(QDir().mkpath(own));
    QFile file(own + QStringLiteral("/bell.wav"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tone());
    file.close();
    EXPECT_EQ(player->themeSoundPath(QStringLiteral("bell")), own + QStringLiteral("/bell.wav"));
    // Left in place, this file would be found before the theme's bell.oga and fail the first check
    // on the next run with the same data folder.
    QFile::remove(own + QStringLiteral("/bell.wav"));
}

TEST(SoundPlayer, PlaysGeneratedAndThemeSoundsAndStopsThem)
{
    const auto player = SoundPlayer::create();
    // Sounds long enough to be seen playing however late a loaded machine looks; the theme's
    // alarm lasts six seconds, so only the stop can end it within two.
    const SoundSource generated{QStringLiteral("ua.pelmot.app-test-long-tone"), tone(16000)};
    player->preload(generated);
    player->play(1, generated);
    if (!audioServerRunning())
        GTEST_SKIP() << "no audio server: playing only has to be harmless";

    EXPECT_TRUE(pelmot::test::waitUntil([&] { return player->isPlaying(1); }));
    // 16000 samples at 8 kHz last 2 s; the wide limit leaves room for a slow machine.
    EXPECT_TRUE(pelmot::test::waitUntil([&] { return !player->isPlaying(1); }, 10000ms)) << "a 2 s tone ends";

    // Without bytes of its own, the source is looked up by name in the sound theme.
    player->play(2, SoundSource{QStringLiteral("alarm-clock-elapsed"), {}});
    ASSERT_TRUE(pelmot::test::waitUntil([&] { return player->isPlaying(2); }));
    player->stop(2);
    EXPECT_TRUE(pelmot::test::waitUntil([&] { return !player->isPlaying(2); }, 2000ms));
}

// A desktop restarts its sound server on an update or after a crash; the sounds come back with it.
TEST(SoundPlayer, PlaysAgainOnceItsSoundServerIsBackAfterARestart)
{
    // Declared before the player so that it outlives it, as locals are destroyed in reverse order.
    pelmot::test::PrivateSoundServer server(pelmot::test::PrivateSoundServer::Sink::unlistened);
    ASSERT_TRUE(server.ready());
    const auto player = SoundPlayer::create();
    const SoundSource generated{QStringLiteral("ua.pelmot.app-test-restart-tone"), tone(16000)};
    player->play(1, generated);
    // The sound must be seen playing first, so that the player has used the server that is then
    // killed.
    ASSERT_TRUE(pelmot::test::waitUntil([&] { return player->isPlaying(1); }));
    player->stop(1);

    server.kill();
    ASSERT_TRUE(server.startAgain());
    // The same player and source are used again, so recovery has to happen inside the player.
    player->play(1, generated);
    EXPECT_TRUE(pelmot::test::waitUntil([&] { return player->isPlaying(1); }));
    player->stop(1);
}

TEST(SoundPlayer, IsSilentAndHarmlessWithoutAnAudioServer)
{
    // Set before the player is created, and it stays set for the rest of the process;
    // audioServerRunning() would still answer true after this.
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    const auto player = SoundPlayer::create();
    const SoundSource generated{QStringLiteral("ua.pelmot.app-test-tone"), tone()};
    player->preload(generated);
    player->play(1, generated);
    player->play(2, SoundSource{QStringLiteral("bell"), {}});
    player->stop(1);
    EXPECT_FALSE(player->isPlaying(2));
}
