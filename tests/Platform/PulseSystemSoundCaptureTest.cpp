// ctest-labels: x11 media
// The computer's sound as the test's own sound server plays it: this process's sounds beside
// another program's tone.
#include "Platform/FrameSource.h"
#include "Platform/PulseAudioCapture.h"
#include "Platform/SoundPlayer.h"

#include "support/MediaProbe.h"
#include "support/PrivateSoundServer.h"
#include "support/TestEnvironment.h"
#include "support/ToneReading.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>

using namespace pelmot;
using namespace pelmot::platform;
using namespace std::chrono_literals;

namespace {

constexpr int rate = 48000;
// The most a silent track may show, of a full scale of 32,767.
constexpr float quiet = 64.0f / 32767.0f;

// A sine as a WAVE file, 16-bit mono at half of full scale.
QByteArray sineWave(double frequency, double seconds)
{
    const int samples = int(seconds * rate);
    QByteArray wav("RIFF");
    auto u32 = [&](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    u32(36 + samples * 2);
    wav.append("WAVEfmt ");
    u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    wav.append("data");
    u32(samples * 2);
    for (int i = 0; i < samples; ++i)
        u16(quint16(qint16(16383 * std::sin(2 * std::numbers::pi * frequency * i / rate))));
    return wav;
}

// The amplitude of the `frequency` Hz part of `samples`.
double amplitudeAt(const std::vector<float>& samples, double frequency)
{
    std::complex<double> sum;
    for (std::size_t i = 0; i < samples.size(); ++i)
        sum += double(samples[i]) * std::polar(1.0, -2 * std::numbers::pi * frequency * double(i) / rate);
    return 2 * std::abs(sum) / double(samples.size());
}

// The first channel of what the capture hands on, with the time each sample was heard.
class Recorded {
public:
    void add(const AudioChunk& chunk)
    {
        const std::lock_guard lock(m_mutex);
        for (int i = 0; i < chunk.frames; ++i) {
            m_samples.push_back(chunk.samples[std::size_t(i * chunk.channels)]);
            m_times.push_back(chunk.hostTime + std::chrono::nanoseconds(std::int64_t(i) * 1'000'000'000 / rate));
        }
    }

    std::size_t size()
    {
        const std::lock_guard lock(m_mutex);
        return m_samples.size();
    }

    std::vector<float> samples()
    {
        const std::lock_guard lock(m_mutex);
        return m_samples;
    }

    float peakBefore(std::chrono::nanoseconds time)
    {
        const std::lock_guard lock(m_mutex);
        float peak = 0;
        for (std::size_t i = 0; i < m_samples.size() && m_times[i] < time; ++i)
            peak = std::max(peak, std::abs(m_samples[i]));
        return peak;
    }

private:
    std::mutex m_mutex;
    std::vector<float> m_samples;
    std::vector<std::chrono::nanoseconds> m_times;
};

} // namespace

TEST(PulseSystemSoundCapture, LeavesOurSoundsOutAndKeepsAnotherProgramsToneWhole)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no test sound server";
    const test::PrivateSoundServer server;
    ASSERT_TRUE(server.ready()) << "the test's own sound server did not start";
    constexpr double toneFrequency = 440;
    constexpr double toneSeconds = 2;
    const QString tone = test::isolatedRoot() + QStringLiteral("/other-program.wav");
    ASSERT_TRUE(test::makeTone(tone, toneFrequency, toneSeconds));

    struct Case {
        const char* name;
        // Preloaded sounds are played by the server from its cache, on our behalf.
        bool preloaded;
    };
    for (const Case c : {Case{"played as it comes", false}, Case{"played from the server's cache", true}}) {
        constexpr double ourFrequency = 1000;
        const SoundSource ours{QStringLiteral("ua.pelmot.app-test-ours-%1").arg(c.preloaded), sineWave(ourFrequency, 5)};
        const auto player = SoundPlayer::create();
        if (c.preloaded)
            player->preload(ours);

        Recorded recorded;
        PulseAudioCapture capture;
        ASSERT_TRUE(capture.start(AudioCaptureSettings{}, [&](const AudioChunk& chunk) { recorded.add(chunk); },
                                  [](const QString&) {}))
            << c.name;
        ASSERT_TRUE(test::waitUntil([&] { return recorded.size() > 0; })) << c.name;
        player->play(1, ours);
        ASSERT_TRUE(test::waitUntil([&] { return player->isPlaying(1); })) << c.name;
        test::waitUntil([] { return false; }, 500ms);
        const auto otherProgramStarted = hostClockNow();
        QProcess otherProgram;
        otherProgram.start(QStringLiteral("paplay"), {tone});
        ASSERT_TRUE(test::waitUntil([&] { return otherProgram.state() == QProcess::NotRunning; })) << c.name;
        test::waitUntil([] { return false; }, 300ms);
        EXPECT_TRUE(player->isPlaying(1)) << c.name << ": our sound lasted the whole tone";
        capture.stop();
        player->stop(1);

        EXPECT_LE(recorded.peakBefore(otherProgramStarted), quiet) << c.name << ": silent while only ours played";
        const std::vector<float> samples = recorded.samples();
        EXPECT_LE(amplitudeAt(samples, ourFrequency), quiet) << c.name << ": none of ours beside the tone";
        const test::ToneReading reading = test::readTone(samples, toneFrequency, rate);
        EXPECT_EQ(reading.holes, 0) << c.name;
        EXPECT_EQ(reading.steps, 0) << c.name;
        EXPECT_EQ(reading.offsetSteps, 0) << c.name;
        // A stream the server starts playing before its own recording is attached loses what the
        // output rendered of it meanwhile, a block of 10 ms at most.
        EXPECT_NEAR(reading.length, toneSeconds, 0.012) << c.name;
    }
}

// A reader held up on a busy machine falls behind the server: what the server holds of the time
// before the stop is still delivered, the last words before Stop among it.
TEST(PulseSystemSoundCapture, EverythingHeardBeforeTheStopIsDelivered)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no test sound server";
    const test::PrivateSoundServer server;
    ASSERT_TRUE(server.ready()) << "the test's own sound server did not start";
    struct Case {
        const char* name;
        AudioSource source;
    };
    for (const Case c : {Case{"the computer's sound", AudioSource::systemOutput},
                         Case{"the microphone", AudioSource::microphone}}) {
        constexpr int heldUpAt = 10;
        std::mutex mutex;
        std::chrono::nanoseconds heardUntil{};
        int chunks = 0;
        PulseAudioCapture capture;
        AudioCaptureSettings settings;
        settings.source = c.source;
        ASSERT_TRUE(capture.start(
            settings,
            [&](const AudioChunk& chunk) {
                int count = 0;
                {
                    const std::lock_guard lock(mutex);
                    heardUntil = chunk.hostTime + std::chrono::nanoseconds(std::int64_t(chunk.frames) * 1'000'000'000 / rate);
                    count = ++chunks;
                }
                if (count == heldUpAt)
                    std::this_thread::sleep_for(300ms);
            },
            [](const QString&) {}))
            << c.name;
        ASSERT_TRUE(test::waitUntil([&] {
            const std::lock_guard lock(mutex);
            return chunks >= heldUpAt;
        })) << c.name;
        // Stopped while the reader is held up, with sound heard since.
        test::waitUntil([] { return false; }, 150ms);
        const auto stopped = hostClockNow();
        capture.stop();
        const std::lock_guard lock(mutex);
        EXPECT_GE(heardUntil, stopped - 15ms) << c.name << ": " << (stopped - heardUntil).count() / 1'000'000 << " ms short";
    }
}

// A capture that cannot be had says why in its start's answer, and only there: no abort, no end
// reported as though it had run.
TEST(PulseAudioCapture, AServerOrInputThatIsNotThereFailsOnlyTheStart)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no test sound server";
    const test::PrivateSoundServer server;
    ASSERT_TRUE(server.ready()) << "the test's own sound server did not start";
    const QString unplugged = server.unpluggedInput();
    ASSERT_FALSE(unplugged.isEmpty());
    struct Case {
        const char* name;
        AudioSource source;
        std::optional<QString> device;
        bool serverAbsent;
        QString reason;
    };
    const Case cases[] = {
        {"a microphone without a server", AudioSource::microphone, std::nullopt, true,
         QStringLiteral("Connection refused")},
        {"a microphone unplugged", AudioSource::microphone, unplugged, false, QStringLiteral("No such entity")},
        {"the computer's sound without a server", AudioSource::systemOutput, std::nullopt, true,
         QStringLiteral("Connection refused")},
    };
    for (const Case& c : cases) {
        std::optional<test::AbsentSoundServer> absent;
        if (c.serverAbsent)
            absent.emplace();
        std::atomic<int> ends = 0;
        {
            PulseAudioCapture capture;
            AudioCaptureSettings settings;
            settings.source = c.source;
            settings.device = c.device;
            const auto started = capture.start(settings, [](const AudioChunk&) {}, [&ends](const QString&) { ++ends; });
            ASSERT_FALSE(started) << c.name;
            EXPECT_EQ(started.error(), c.reason) << c.name;
            test::waitUntil([] { return false; }, 200ms);
        }
        EXPECT_EQ(ends, 0) << c.name;
    }
}
