// ctest-labels: unit
#include "CaptureKit/Sounds.h"

#include "CaptureKit/ChimeSynthesizer.h"

#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

using namespace pelmot;
using Event = Sounds::Event;

namespace {

// Records what the bank asks of the audio system; the theme holds the sounds it is given.
class RecordingPlayer final : public platform::SoundPlayer {
public:
    // Kept outside the player because the bank takes ownership of the player; the test reads the
    // log afterwards. Declare it before the bank, so that it outlives the player's reference to
    // it.
    struct Log {
        QStringList calls;
        // A channel leaves this set only through stop(), so a played sound counts as still playing
        // for as long as a test needs, without any timing.
        QSet<Channel> playing;
        int themeLookups = 0;
    };

    RecordingPlayer(Log& log, QSet<QString> theme)
        : m_log(log)
        , m_theme(std::move(theme))
    {
    }

    QString themeSoundPath(const QString& eventName) const override
    {
        // Possible in a const method because m_log is a reference; the constness of the player
        // does not reach the log.
        ++m_log.themeLookups;
        // An empty path stands for a sound that the theme lacks.
        return m_theme.contains(eventName) ? QStringLiteral("/theme/") + eventName + QStringLiteral(".oga") : QString();
    }
    void play(Channel channel, const platform::SoundSource& source) override
    {
        m_log.calls << QStringLiteral("play %1 %2").arg(channel).arg(source.name);
        m_log.playing.insert(channel);
    }
    bool isPlaying(Channel channel) override { return m_log.playing.contains(channel); }
    void stop(Channel channel) override
    {
        m_log.calls << QStringLiteral("stop %1").arg(channel);
        m_log.playing.remove(channel);
    }
    void preload(const platform::SoundSource& source) override { m_log.calls << QStringLiteral("preload ") + source.name; }

private:
    Log& m_log;
    QSet<QString> m_theme;
};

// Five names serve six events, because copy and text share "complete"; the upload chime needs no
// theme sound.
const QSet<QString> fullTheme{QStringLiteral("screen-capture"), QStringLiteral("complete"),
                              QStringLiteral("device-added"), QStringLiteral("device-removed"),
                              QStringLiteral("audio-volume-change")};

QString nameOf(SoundBank& bank, Event event)
{
    const auto source = bank.source(event);
    return source ? source->name : QStringLiteral("<none>");
}

class SoundsTest : public ::testing::Test {
protected:
    // The switch is global to the process; left off, it would silence the tests that follow.
    void TearDown() override { Sounds::enabled = true; }
};

} // namespace

TEST_F(SoundsTest, EveryEventHasItsSoundAndTheUploadChimeIsSynthesised)
{
    RecordingPlayer::Log log;
    SoundBank bank(std::make_unique<RecordingPlayer>(log, fullTheme));
    EXPECT_EQ(nameOf(bank, Event::shutter), "screen-capture");
    EXPECT_EQ(nameOf(bank, Event::copy), "complete");
    EXPECT_EQ(nameOf(bank, Event::text), "complete");
    EXPECT_EQ(nameOf(bank, Event::startRecording), "device-added");
    EXPECT_EQ(nameOf(bank, Event::stopRecording), "device-removed");
    EXPECT_EQ(nameOf(bank, Event::tick), "audio-volume-change");
    const auto chime = bank.source(Event::uploaded);
    ASSERT_TRUE(chime);
    // The second tone ends at 0.065 + 0.19 = 0.255 s, which at 44100 Hz gives 11245 whole samples.
    // At 2 bytes each, plus a 44-byte WAV header, that makes 22534.
    EXPECT_EQ(chime->waveData.size(), 22534);
    EXPECT_EQ(chime->waveData, ChimeSynth::wav({{880, 0, 0.18}, {1108.7, 0.065, 0.19}}, 0.16, 44100));
}

TEST_F(SoundsTest, MissingThemeSoundsSilenceOnlyTheirEventsAndTheShutterFallsBackToTheTick)
{
    RecordingPlayer::Log log;
    QSet<QString> theme = fullTheme;
    theme.remove(QStringLiteral("screen-capture"));
    theme.remove(QStringLiteral("complete"));
    SoundBank bank(std::make_unique<RecordingPlayer>(log, theme));
    EXPECT_EQ(nameOf(bank, Event::shutter), "audio-volume-change");

    bank.play(Event::copy);
    bank.play(Event::text);
    bank.play(Event::startRecording);
    bank.play(Event::shutter);
    // Copy and text leave no trace. The channel belongs to the event, not to the sound: the
    // shutter plays the tick's sound on its own channel 1, while the tick itself uses channel 5.
    EXPECT_EQ(log.calls, QStringList({"play 3 device-added", "play 1 audio-volume-change"}));
}

TEST_F(SoundsTest, DisabledSoundsPlayNothingAndBuildNothing)
{
    RecordingPlayer::Log log;
    SoundBank bank(std::make_unique<RecordingPlayer>(log, fullTheme));
    Sounds::enabled = false;
    for (Event event : Sounds::allEvents)
        bank.play(event);
    EXPECT_TRUE(log.calls.isEmpty());
    // Neither building the bank nor a muted play() may search the theme; loading waits for the
    // first sound that is really wanted.
    EXPECT_EQ(log.themeLookups, 0);
    EXPECT_FALSE(bank.isLoaded());

    Sounds::enabled = true;
    // The same bank must work once sounds are switched on again, so a muted play() may not mark
    // anything as loaded or missing.
    bank.play(Event::uploaded);
    EXPECT_EQ(log.calls, QStringList({"play 7 ua.pelmot.app-upload-chime"}));
}

TEST_F(SoundsTest, ASoundStillPlayingIsStoppedAndStartedAgain)
{
    RecordingPlayer::Log log;
    SoundBank bank(std::make_unique<RecordingPlayer>(log, fullTheme));
    bank.play(Event::tick);
    bank.play(Event::copy);
    bank.play(Event::tick);
    // Only the tick's channel 5 is stopped before it restarts; the copy sound on channel 2 plays
    // on.
    EXPECT_EQ(log.calls, QStringList({"play 5 audio-volume-change", "play 2 complete", "stop 5",
                                      "play 5 audio-volume-change"}));
}

TEST_F(SoundsTest, PreloadLoadsEverySoundPresentWithoutPlayingAny)
{
    RecordingPlayer::Log log;
    QSet<QString> theme = fullTheme;
    theme.remove(QStringLiteral("device-removed"));
    SoundBank bank(std::make_unique<RecordingPlayer>(log, theme));
    bank.preload();
    // "complete" appears twice because copy and text are each preloaded, and the removed
    // "device-removed" is skipped without a call. Comparing the whole log also proves that nothing
    // was played.
    EXPECT_EQ(log.calls, QStringList({"preload screen-capture", "preload complete", "preload device-added",
                                      "preload audio-volume-change", "preload complete",
                                      "preload ua.pelmot.app-upload-chime"}));
}
