// ctest-labels: unit
#include "RecordingKit/Transcript.h"
#include "RecordingKit/TranscriptSegmenter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pelmot {
namespace {

using Word = TranscriptSegmenter::Word;
using Segment = Transcript::Segment;

// Pins how timed words are grouped into segments, and how a transcript built from segments prints,
// judges itself empty and travels through JSON. The segmenter tests go through one helper with
// fixed limits, so their word times sit just on or just past those limits. The transcript tests
// build their values directly and share no state with them, so each test can run alone and in any
// order.
std::vector<Segment> split(const std::vector<Word>& words)
{
    // In seconds: a pause longer than 0.8 splits, a sentence end splits once the segment has
    // lasted 6, and no joined word may stretch it past 12.
    return TranscriptSegmenter::segments(words, 0.8, 6.0, 12.0);
}

struct SegmentCase {
    const char* name;
    std::vector<Word> words;
    std::vector<QString> texts;
};

// Pause and hard length split only when exceeded, while the soft length counts once reached. Words
// at 0 to 0.5 and 0.5 to 12 stay together, but an end at 12.01 moves the second word to a new
// segment. A sentence ending at 6 closes its segment, one ending at 5.99 does not, and the mark
// must be the word's very last character.
TEST(TranscriptSegmenterTest, SplitsAtPausesSentencesAndHardLength)
{
    const QString ellipsis(QChar(0x2026));
    const std::vector<SegmentCase> cases = {
        {"no words", {}, {}},
        {"whitespace only", {{0, 1, " "}, {1, 1, "\t"}}, {}},
        {"line break is a word", {{0, 1, "a"}, {1, 1, "\n"}}, {"a \n"}},
        {"pause equal to gap", {{0, 1, "a"}, {1.8, 1, "b"}}, {"a b"}},
        {"pause past gap", {{0, 1, "a"}, {1.81, 1, "b"}}, {"a", "b"}},
        {"skipped word does not split", {{0, 1, "a"}, {1.5, 0.5, " "}, {1.5, 1, "b"}}, {"a b"}},
        {"sentence at soft", {{0, 5, "a"}, {5, 1, "b."}, {6, 1, "c"}}, {"a b.", "c"}},
        {"sentence short of soft", {{0, 4.99, "a"}, {4.99, 1, "b."}, {5.99, 1, "c"}}, {"a b. c"}},
        {"ellipsis character", {{0, 6, "a" + ellipsis}, {6, 1, "c"}}, {"a" + ellipsis, "c"}},
        {"three full stops", {{0, 6, "a..."}, {6, 1, "c"}}, {"a...", "c"}},
        {"question then parenthesis", {{0, 6, "a?)"}, {6, 1, "c"}}, {"a?) c"}},
        {"full stop then space", {{0, 6, "a. "}, {6, 1, "c"}}, {"a.  c"}},
        {"hard reached exactly", {{0, 0.5, "a"}, {0.5, 11.5, "b"}}, {"a b"}},
        {"hard exceeded", {{0, 0.5, "a"}, {0.5, 11.51, "b"}}, {"a", "b"}},
        {"one word longer than hard", {{0, 20, "long"}}, {"long"}},
        {"overlap is no pause", {{0, 2, "a"}, {1, 1, "b"}}, {"a b"}},
    };
    for (const SegmentCase& c : cases) {
        std::vector<QString> texts;
        for (const Segment& segment : split(c.words))
            texts.push_back(segment.text);
        EXPECT_EQ(texts, c.texts) << c.name;
    }
}

TEST(TranscriptSegmenterTest, RoundsTimesAndNeverEndsBeforeStart)
{
    // Times round to hundredths with halves away from zero, so 2.125 gives 2.13 and -0.125 gives
    // -0.13. A negative duration would end before the start, so the end is raised to it.
    EXPECT_EQ(split({{2.125, 0, "a"}}), (std::vector<Segment>{{2.13, 2.13, "a"}}));
    EXPECT_EQ(split({{1.004, -1, "a"}}), (std::vector<Segment>{{1.0, 1.0, "a"}}));
    EXPECT_EQ(split({{-0.125, 0.5, "a"}}).front().start, -0.13);
    EXPECT_EQ(split({{0.5, 0.3, "a"}, {0.9, 0.333, "b"}}), (std::vector<Segment>{{0.5, 1.23, "a b"}}));
}

// Seconds are cut, not rounded: 3599.5 stays at 59:59 instead of tipping into the hour form.
// Negative and NaN starts print as zero.
TEST(TranscriptTest, TimestampsSwitchFormAtTheHour)
{
    const struct {
        double start;
        const char* line;
    } cases[] = {
        {-2, "[0:00] x"}, {std::numeric_limits<double>::quiet_NaN(), "[0:00] x"}, {5.4, "[0:05] x"},
        {59.999, "[0:59] x"}, {754, "[12:34] x"}, {3599.5, "[59:59] x"}, {3600, "[1:00:00] x"},
        {3725, "[1:02:05] x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Transcript("en", {{c.start, c.start, "x"}}).timestampedText(), QString::fromUtf8(c.line)) << c.start;
    // The form is chosen for each line by its own start, so both can appear in one transcript.
    EXPECT_EQ(Transcript("en", {{1, 2, "a"}, {3601, 3602, "b"}}).timestampedText(), "[0:01] a\n[1:00:01] b");
    EXPECT_EQ(Transcript("en", {}).timestampedText(), "");
}

TEST(TranscriptTest, EmptinessLooksOnlyAtTheText)
{
    EXPECT_TRUE(Transcript("en", {}).isEmpty());
    EXPECT_EQ(Transcript("en", {}).text, "");
    // U+0085 and U+2003 count as blank too, beyond the ASCII whitespace.
    EXPECT_TRUE(Transcript("en", " \n\t\r" + QString(QChar(0x85)) + QChar(0x2003), {}).isEmpty());
    // Text given explicitly is kept as it is, not rebuilt from the segments.
    EXPECT_TRUE(Transcript("en", "", {{0, 1, "hidden"}}).isEmpty());
    EXPECT_FALSE(Transcript("en", {{0, 1, "a"}, {2, 3, "b"}}).isEmpty());
    EXPECT_EQ(Transcript("en", {{0, 1, "a"}, {2, 3, "b"}}).text, "a b");
}

TEST(TranscriptTest, JsonKeepsKeyOrderAndRoundTrips)
{
    const Transcript transcript("en", {{12.34, 13.5, "hello \"you\""}, {20, 21.1, "ünïcode"}});
    const auto json = transcript.toJson();
    ASSERT_TRUE(json);
    // Compared as an exact string: a whole number keeps its decimal, 20 becoming 20.0, and
    // non-ASCII letters stay unescaped.
    EXPECT_EQ(*json, R"({"language":"en","text":"hello \"you\" ünïcode","segments":[{"start":12.34,"end":13.5,"text":"hello \"you\""},{"start":20.0,"end":21.1,"text":"ünïcode"}]})");
    EXPECT_EQ(Transcript::fromJson(*json), transcript);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // JSON has no NaN or infinity, so one such time fails the whole encoding.
    EXPECT_FALSE(Transcript("en", {{nan, 1, "a"}}).toJson());
    EXPECT_FALSE(Transcript("en", {{0, INFINITY, "a"}}).toJson());
}

TEST(TranscriptTest, DecodingRequiresEveryKeyWithItsType)
{
    // Key order is free, unknown keys are ignored at both levels, and whole numbers are accepted
    // as times.
    const auto decoded = Transcript::fromJson(
        R"({"segments":[{"text":"a","end":2,"start":1,"x":0}],"text":"a","language":"en","extra":[1]})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, Transcript("en", "a", {{1, 2, "a"}}));
    for (const char* bad : {R"({"language":"en","segments":[]})",
                            R"({"language":"en","text":"a","segments":[{"start":"1","end":2,"text":"a"}]})",
                            R"({"language":1,"text":"a","segments":[]})",
                            R"({"language":"en","text":"a","segments":{}})", "not json", "[]"})
        EXPECT_FALSE(Transcript::fromJson(bad)) << bad;
}

} // namespace
} // namespace pelmot
