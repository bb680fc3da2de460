// ctest-labels: media
// Chunking against a scripted recogniser, and real recognition of a spoken sentence that
// flite says and ffmpeg muxes at test time.
#include "Localization/QtTranslations.h"
#include "RecordingKit/SpeechChunker.h"
#include "RecordingKit/Transcriber.h"
#include "support/EnglishTexts.h"
#include "support/MediaProbe.h"
#include "support/SelfProcess.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace pelmot {
namespace {

using namespace std::chrono_literals;

constexpr const char* userLocaleVariable = "PELMOT_TEST_TRANSCRIBE_AS_USER";

// The child, before main: started as a user whose system locale and interface language the parent
// names ("uk_UA.UTF-8 uk /path/clip.mp4"), set up as the application sets them, it transcribes the
// clip with the language left to choose. It prints the locales a recogniser was asked for, then
// the transcript or the failure.
const bool transcribeAsUserChild = [] {
    const char* given = std::getenv(userLocaleVariable);
    if (!given)
        return false;
    const QStringList user = QString::fromUtf8(given).split(u' ');
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LC_NUMERIC", "LANGUAGE"})
        unsetenv(variable);
    setenv("LANG", user[0].toUtf8().constData(), 1);
    // The interface language is a setting; this user's settings are their own.
    const QString config = QString::fromUtf8(std::getenv("XDG_RUNTIME_DIR")) + QStringLiteral("/child-config-")
        + QString::number(QCoreApplication::applicationPid());
    setenv("XDG_CONFIG_HOME", config.toUtf8().constData(), 1);
    int argc = 1;
    char name[] = "user";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    L10n::setLanguage(*AppLanguageInfo::fromRawValue(user[1]));
    QtTranslations::install();
    QStringList asked;
    const auto transcript = Transcriber::transcribe(user[2], std::nullopt, {}, [&](const QString& locale) {
        asked << locale;
        return Transcriber::defaultFactory()(locale);
    });
    std::printf("%s|%s\n", qPrintable(asked.join(u',')),
                qPrintable(transcript ? transcript->language + u' ' + transcript->text : transcript.error().message));
    std::fflush(stdout);
    _exit(0);
}();

using Word = TranscriptSegmenter::Word;

// Answers each chunk with one word at the chunk's start and remembers what it was given.
class ScriptedRecognizer final : public SpeechRecognizer {
public:
    struct Chunk {
        std::size_t length;
        double offset;
        float firstSample;
    };
    std::vector<Chunk> chunks;
    std::optional<std::size_t> failOnChunk;
    std::function<void()> duringRecognition;

    QString language() const override { return QStringLiteral("en"); }
    std::expected<std::vector<Word>, RecordingError> recognize(std::span<const float> samples, double offset) override
    {
        chunks.push_back({samples.size(), offset, samples.front()});
        if (duringRecognition)
            duringRecognition();
        if (failOnChunk == chunks.size())
            return std::unexpected(RecordingError(QStringLiteral("recogniser broke")));
        return std::vector<Word>{{offset, 0.5, QStringLiteral("w%1").arg(chunks.size())}};
    }
};

// Evenly loud except for the given quiet stretches.
std::vector<float> sound(std::size_t length, std::vector<std::pair<std::size_t, std::size_t>> quiet = {})
{
    std::vector<float> samples(length, 0.5f);
    for (auto [from, to] : quiet)
        std::fill(samples.begin() + std::ptrdiff_t(from), samples.begin() + std::ptrdiff_t(to), 0.0f);
    return samples;
}

std::vector<std::size_t> lengths(const ScriptedRecognizer& recognizer)
{
    std::vector<std::size_t> result;
    for (const auto& chunk : recognizer.chunks)
        result.push_back(chunk.length);
    return result;
}

TEST(SpeechChunkerTest, CutsInTheQuietestWindowAndKeepsEverySample)
{
    ScriptedRecognizer recognizer;
    SpeechChunker chunker(recognizer);
    // Quiet window starting at 700,000: the cut lands in its middle.
    const std::vector<float> samples = sound(1'000'000, {{700'000, 704'000}});
    for (std::size_t at = 0; at < samples.size(); at += 4096)
        ASSERT_TRUE(chunker.append(std::span(samples).subspan(at, std::min<std::size_t>(4096, samples.size() - at))));
    const auto words = chunker.finish();
    ASSERT_TRUE(words);
    EXPECT_EQ(lengths(recognizer), (std::vector<std::size_t>{702'000, 298'000}));
    EXPECT_DOUBLE_EQ(recognizer.chunks[1].offset, 702'000 / 16000.0);
    EXPECT_EQ(recognizer.chunks[1].firstSample, 0.0f);
    EXPECT_EQ(words->size(), 2u);
    EXPECT_DOUBLE_EQ((*words)[1].start, 43.875);
}

TEST(SpeechChunkerTest, WindowChoiceTiesAndSilence)
{
    // All silent: every window is equally quiet, so the earliest wins.
    EXPECT_EQ(SpeechChunker::cutPoint(std::vector<float>(880'000, 0.0f)), 562'000u);
    // No quiet anywhere and equal energies: still the earliest.
    EXPECT_EQ(SpeechChunker::cutPoint(std::vector<float>(884'000, 0.5f)), 562'000u);
    // Windows that are not numbers never win; with nothing else the last candidate is used.
    EXPECT_EQ(SpeechChunker::cutPoint(std::vector<float>(890'000, NAN)), 882'000u);
    // The search stops at 884,000 samples even when more are pending.
    EXPECT_EQ(SpeechChunker::cutPoint(sound(900'000, {{886'000, 890'000}})), 562'000u);
    EXPECT_EQ(SpeechChunker::cutPoint(sound(900'000, {{880'000, 884'000}})), 882'000u);
}

TEST(SpeechChunkerTest, ShortTailIsDroppedAndLongerTailRecognised)
{
    for (const auto& [tail, expected] : {std::pair<std::size_t, std::size_t>{4'000, 0}, {4'001, 1}, {0, 0}}) {
        ScriptedRecognizer recognizer;
        SpeechChunker chunker(recognizer);
        if (tail)
            ASSERT_TRUE(chunker.append(sound(tail)));
        const auto words = chunker.finish();
        ASSERT_TRUE(words);
        EXPECT_EQ(recognizer.chunks.size(), expected) << tail;
        EXPECT_EQ(words->size(), expected) << tail;
    }
}

TEST(SpeechChunkerTest, AFailingChunkFailsTheWhole)
{
    ScriptedRecognizer recognizer;
    recognizer.failOnChunk = 2;
    SpeechChunker chunker(recognizer);
    EXPECT_TRUE(chunker.append(sound(880'000)));
    const auto second = chunker.append(sound(880'000));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, "recogniser broke");
}

// What flite says after a pause of silence.
struct Spoken {
    double pauseBefore;
    QString words;
};

// The parts said one after another on a recording's sound track, beside a grey picture.
QString spokenClip(const QString& name, const std::vector<Spoken>& parts)
{
    QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("color=c=gray:s=64x64:r=10")};
    QString graph;
    int inputs = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const QString wav = test::isolatedPath(QStringLiteral("%1-%2.wav").arg(name).arg(i));
        if (QProcess::execute(QStringLiteral("flite"), {QStringLiteral("-voice"), QStringLiteral("slt"),
                                                        QStringLiteral("-t"), parts[i].words, QStringLiteral("-o"), wav})
            != 0)
            return {};
        // flite speaks 16 kHz mono, which the silence matches so that the two join.
        if (parts[i].pauseBefore > 0) {
            arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-t")
                      << QString::number(parts[i].pauseBefore) << QStringLiteral("-i")
                      << QStringLiteral("anullsrc=r=16000:cl=mono");
            graph += QStringLiteral("[%1]").arg(++inputs);
        }
        arguments << QStringLiteral("-i") << wav;
        graph += QStringLiteral("[%1]").arg(++inputs);
    }
    const QString mp4 = test::isolatedPath(name + QStringLiteral(".mp4"));
    arguments << QStringLiteral("-filter_complex") << graph + QStringLiteral("concat=n=%1:v=0:a=1[sound]").arg(inputs)
              << QStringLiteral("-map") << QStringLiteral("0:v") << QStringLiteral("-map") << QStringLiteral("[sound]")
              << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-c:v") << QStringLiteral("libx264")
              << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-shortest") << mp4;
    return test::makeMedia(arguments) ? mp4 : QString();
}

TEST(TranscriberTest, RecognisesSpokenEnglishWithIncreasingTimes)
{
    const QString clip = spokenClip(QStringLiteral("spoken"), {{0, QStringLiteral("hello world testing one two three")}});
    ASSERT_FALSE(clip.isEmpty());
    const auto transcript = Transcriber::transcribe(clip, QStringLiteral("en_US"));
    ASSERT_TRUE(transcript) << transcript.error().message.toStdString();
    EXPECT_EQ(transcript->language, "en");
    EXPECT_TRUE(transcript->text.contains(QStringLiteral("hello world"))) << transcript->text.toStdString();
    EXPECT_TRUE(transcript->text.contains(QStringLiteral("testing one two three"))) << transcript->text.toStdString();
    ASSERT_FALSE(transcript->segments.empty());
    double previous = -1;
    for (const auto& segment : transcript->segments) {
        EXPECT_GT(segment.start, previous);
        EXPECT_GE(segment.end, segment.start);
        previous = segment.start;
    }
}

// Whatever the system's locale and the interface language, English speech is recognised: by the
// user's own language where that is English, else by the system's English recogniser.
TEST(TranscriberTest, EveryUserGetsTheEnglishRecogniserWhenLeftToChoose)
{
    const QString clip = spokenClip(QStringLiteral("users"), {{0, QStringLiteral("hello world testing one two three")}});
    ASSERT_FALSE(clip.isEmpty());
    const struct {
        const char* locale;
        QStringList asked;
    } users[] = {
        {"C.UTF-8", {"C", "C", "en_US"}},
        {"uk_UA.UTF-8", {"uk-UA", "uk_UA", "en_US"}},
        {"en_US.UTF-8", {"en-US"}},
    };
    for (const auto& user : users) {
        for (const char* interface : {"uk", "en"}) {
            const std::string description = std::string(user.locale) + ' ' + interface + ' ' + clip.toStdString();
            const auto child = test::SelfProcess::start(userLocaleVariable, description, 120s);
            ASSERT_TRUE(child) << description;
            const QStringList answer = QString::fromStdString(child->firstLine()).trimmed().split(u'|');
            ASSERT_EQ(answer.size(), 2) << description << ": " << child->firstLine();
            EXPECT_EQ(answer[0].split(u','), user.asked) << description;
            EXPECT_TRUE(answer[1].startsWith(QStringLiteral("en "))) << description << ": " << answer[1].toStdString();
            EXPECT_TRUE(answer[1].contains(QStringLiteral("hello world"))) << description << ": " << answer[1].toStdString();
        }
    }
}

TEST(TranscriberTest, ARecogniserIsChosenForEitherFormOfALocaleAndSpeechIsPermittedWhereAModelIs)
{
    for (const QString& locale : {QStringLiteral("en-US"), QStringLiteral("en_US"), QStringLiteral("en")}) {
        const auto recognizer = Transcriber::recognizer(locale);
        ASSERT_TRUE(recognizer) << locale.toStdString();
        EXPECT_EQ(recognizer->language(), "en");
    }
    // A language with no model of its own falls back to English, so only a machine without any
    // model cannot recognise speech.
    const auto englishOnly = [](const QString& locale) { return QLocale(locale).language() == QLocale::English; };
    EXPECT_EQ(Transcriber::permission(QStringLiteral("uk-UA"), englishOnly), Transcriber::Permission::authorized);
    EXPECT_EQ(Transcriber::permission(std::nullopt, englishOnly), Transcriber::Permission::authorized);
    EXPECT_EQ(Transcriber::permission(QStringLiteral("en-US"), [](const QString&) { return false; }),
              Transcriber::Permission::denied);
    EXPECT_EQ(Transcriber::permission(std::nullopt), Transcriber::Permission::authorized) << "the model is installed";
}

// Silence is part of the recording: a word is timed from the recording's start, and a pause longer
// than the segmenter's gap ends a segment.
TEST(TranscriberTest, SilenceKeepsItsLengthInTheTimesAndSplitsSegments)
{
    constexpr double lead = 4;
    const QString clip = spokenClip(QStringLiteral("paused"), {{lead, QStringLiteral("hello world")},
                                                               {1.6, QStringLiteral("testing one two three")}});
    ASSERT_FALSE(clip.isEmpty());
    const auto transcript = Transcriber::transcribe(clip, QStringLiteral("en_US"));
    ASSERT_TRUE(transcript) << transcript.error().message.toStdString();
    const std::string said = transcript->timestampedText().toStdString();
    ASSERT_FALSE(transcript->segments.empty());
    const auto& first = transcript->segments[0];
    EXPECT_GE(first.start, lead - 0.5) << said;
    EXPECT_LT(first.start, lead + 1) << said;
    ASSERT_EQ(transcript->segments.size(), 2u) << said;
    const auto& second = transcript->segments[1];
    EXPECT_TRUE(first.text.contains(QStringLiteral("world"))) << said;
    EXPECT_TRUE(second.text.contains(QStringLiteral("one two three"))) << said;
    EXPECT_GT(second.start - first.end, 0.8) << said;
}

TEST(TranscriberTest, SilentAndSoundlessFilesGiveEmptyTranscripts)
{
    const QString silent = test::isolatedPath(QStringLiteral("silent.mp4"));
    ASSERT_TRUE(test::makeMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("anullsrc=r=48000:cl=stereo"), QStringLiteral("-t"), QStringLiteral("2"),
                                 QStringLiteral("-c:a"), QStringLiteral("aac"), silent}));
    const QString mute = test::isolatedPath(QStringLiteral("mute.mp4"));
    ASSERT_TRUE(test::makeMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("color=c=red:s=64x64:r=10:d=1"), QStringLiteral("-c:v"),
                                 QStringLiteral("libx264"), mute}));
    // Loading a model is the dear part of a transcription: a file without a sound track needs none.
    const struct {
        QString path;
        int recognizersMade;
    } files[] = {{silent, 1}, {mute, 0}};
    for (const auto& file : files) {
        int made = 0;
        const auto transcript = Transcriber::transcribe(file.path, QStringLiteral("en"), {}, [&](const QString& locale) {
            ++made;
            return Transcriber::defaultFactory()(locale);
        });
        ASSERT_TRUE(transcript) << file.path.toStdString();
        EXPECT_TRUE(transcript->isEmpty()) << transcript->text.toStdString();
        EXPECT_EQ(transcript->language, "en") << file.path.toStdString();
        EXPECT_EQ(made, file.recognizersMade) << file.path.toStdString();
    }
    const auto anyModel = [](const QString&) { return true; };
    const auto noModel = [](const QString&) { return std::unique_ptr<SpeechRecognizer>(); };
    const auto ukrainian = Transcriber::transcribe(mute, QStringLiteral("uk_UA"), {}, noModel, anyModel);
    ASSERT_TRUE(ukrainian);
    EXPECT_EQ(ukrainian->language, "uk") << "the language of the model that would have listened";
}

TEST(TranscriberTest, AStopRequestEndsTheTranscription)
{
    const QString clip = spokenClip(QStringLiteral("stopped"), {{0, QStringLiteral("hello world")}});
    ASSERT_FALSE(clip.isEmpty());
    std::stop_source stop;
    stop.request_stop();
    const auto transcript = Transcriber::transcribe(clip, QStringLiteral("en_US"), stop.get_token());
    ASSERT_FALSE(transcript);
    EXPECT_EQ(transcript.error().message, "The transcription was cancelled.");
}

TEST(TranscriberTest, AVideoDeletedDuringRecognitionIsNotRecognisedToTheEnd)
{
    // 58 seconds of sound: one long chunk while reading, the last stretch when the reading is done,
    // and no look for the file in between.
    const QString clip = test::isolatedPath(QStringLiteral("deleted.m4a"));
    ASSERT_TRUE(test::makeMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=frequency=440:duration=58"), QStringLiteral("-c:a"),
                                 QStringLiteral("aac"), clip}));
    int recognitions = 0;
    const auto transcript = Transcriber::transcribe(clip, QStringLiteral("en"), {}, [&](const QString&) {
        auto recognizer = std::make_unique<ScriptedRecognizer>();
        recognizer->duringRecognition = [&] {
            ++recognitions;
            QFile::remove(clip);
        };
        return recognizer;
    });
    ASSERT_FALSE(transcript);
    EXPECT_EQ(transcript.error().message, "The transcription was cancelled.");
    EXPECT_EQ(recognitions, 1);
}

TEST(TranscriberTest, ReportsMissingModelsAndUnreadableFiles)
{
    const auto noModel = [](const QString&) { return std::unique_ptr<SpeechRecognizer>(); };
    const auto noneInstalled = [](const QString&) { return false; };
    const auto unavailable =
        Transcriber::transcribe(QStringLiteral("/nonexistent.mp4"), QStringLiteral("uk"), {}, noModel, noneInstalled);
    ASSERT_FALSE(unavailable);
    EXPECT_EQ(unavailable.error().message, "Speech recognition isn’t available for this language.");

    const QString garbage = test::isolatedPath(QStringLiteral("broken.mp4"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a movie at all");
    file.close();
    const auto unreadable = Transcriber::transcribe(garbage, QStringLiteral("en"));
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().message, "Can’t read the sound of broken.mp4.");

    // Sound that stops before its index ends is not recognised as if the rest were silence.
    const QString brokenOff = test::isolatedPath(QStringLiteral("broken off.mp4"));
    ASSERT_TRUE(test::makeBrokenOffClip(brokenOff, 1, 3));
    const auto cut = Transcriber::transcribe(brokenOff, QStringLiteral("en"), {}, [](const QString&) {
        return std::unique_ptr<SpeechRecognizer>(std::make_unique<ScriptedRecognizer>());
    });
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().message, "Can’t read the sound of broken off.mp4.");
}

} // namespace
} // namespace pelmot
