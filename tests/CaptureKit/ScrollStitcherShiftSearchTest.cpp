// ctest-labels: unit
#include "CaptureKit/ScrollShiftSearch.h"

#include "support/NumberedRows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>

using namespace pelmot;

namespace {

using Words = std::vector<std::uint32_t>;

// Pixel words as frames hold them: blue in the low byte, then green, red and alpha.
constexpr std::uint32_t rgb(int r, int g, int b, int a = 255)
{
    return std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
}

std::uint32_t halfWay(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + 1) / 2) << shift;
    return out;
}

Words randomLines(int lines, int length, std::uint32_t seed)
{
    std::mt19937 random(seed);
    Words words(std::size_t(lines) * length);
    for (auto& word : words)
        word = random() | 0xFF000000u;
    return words;
}

ScrollFrame frameOf(Words pixels, int lines, int length)
{
    ScrollFrame frame;
    frame.profile = ScrollShiftSearch::profile(pixels, lines, length);
    frame.pixels = std::move(pixels);
    return frame;
}

// A window of `lines` lines onto `content` starting at line `offset`; a fractional offset shows
// every line half way between two content lines.
ScrollFrame view(const Words& content, int length, double offset, int lines)
{
    const int whole = int(offset);
    const bool half = offset != whole;
    Words words(std::size_t(lines) * length);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::size_t at = std::size_t(whole) * length + i;
        words[i] = half ? halfWay(content[at], content[at + length]) : content[at];
    }
    return frameOf(std::move(words), lines, length);
}

} // namespace

TEST(ScrollShiftSearch, MismatchAllowanceIsThreePercentOfALineAndAtLeastOne)
{
    const struct {
        int length;
        int allowance;
    } cases[] = {{0, 1}, {1, 1}, {33, 1}, {34, 1}, {67, 2}, {100, 3}, {1000, 30}, {2880, 86}};
    for (const auto& c : cases)
        EXPECT_EQ(ScrollShiftSearch(10, c.length).mismatchAllowance(), c.allowance) << c.length;
}

TEST(ScrollShiftSearch, PixelsDifferFromSeventeenOnInAnyColourChannel)
{
    // Two pixels per line and an allowance of one: the lines match unless both pixels differ.
    const ScrollShiftSearch search(1, 2);
    const struct {
        std::uint32_t a, b;
        bool match;
    } cases[] = {
        {rgb(10, 10, 10), rgb(26, 10, 10), true},  {rgb(10, 10, 10), rgb(27, 10, 10), false},
        {rgb(27, 10, 10), rgb(10, 10, 10), false}, {rgb(10, 50, 10), rgb(10, 33, 10), false},
        {rgb(10, 10, 90), rgb(10, 10, 106), true}, {rgb(10, 10, 90), rgb(10, 10, 107), false},
        {rgb(0, 0, 0, 0), rgb(0, 0, 0, 255), true},
    };
    for (const auto& c : cases) {
        const std::uint32_t a[] = {c.a, c.a};
        const std::uint32_t b[] = {c.b, c.b};
        EXPECT_EQ(search.linesMatch(a, b), c.match) << std::hex << c.a << " " << c.b;
    }

    const ScrollShiftSearch hundred(1, 100);
    Words a(100, rgb(0, 0, 0)), b = a;
    std::fill_n(b.begin() + 40, 3, rgb(200, 0, 0));
    EXPECT_TRUE(hundred.linesMatch(a.data(), b.data())) << "three differing pixels are allowed";
    b[99] = rgb(200, 0, 0);
    EXPECT_FALSE(hundred.linesMatch(a.data(), b.data()));
}

TEST(ScrollShiftSearch, BlendTestComparesWithTheRoundedAverage)
{
    const ScrollShiftSearch search(1, 2);
    const std::uint32_t a[] = {rgb(10, 20, 30), rgb(10, 20, 30)};
    const std::uint32_t b[] = {rgb(41, 20, 31), rgb(41, 20, 31)};
    // The average is (26, 20, 31): (10 + 41 + 1) / 2 rounds the half up.
    const struct {
        std::uint32_t line;
        bool match;
    } cases[] = {{rgb(26, 20, 31), true}, {rgb(42, 20, 31), true}, {rgb(43, 20, 31), false},
                 {rgb(26, 20, 14), false}, {rgb(10, 20, 30), true}, {rgb(41, 20, 31), true}};
    for (const auto& c : cases) {
        const std::uint32_t line[] = {c.line, c.line};
        EXPECT_EQ(search.linesMatchBlend(line, a, b), c.match) << std::hex << c.line;
    }
}

TEST(ScrollShiftSearch, ProfileBinsAreMeanBrightness)
{
    // 64 pixels: bins of two. (R + 2G + B) / 4 of (4, 8, 12) is 8, of black 0: the bin is 4.
    Words line(64, rgb(255, 255, 255));
    line[0] = rgb(4, 8, 12);
    line[1] = rgb(0, 0, 0);
    const auto profile = ScrollShiftSearch::profile(line, 1, 64);
    ASSERT_EQ(profile.size(), 32u);
    EXPECT_FLOAT_EQ(profile[0], 4.0f);
    EXPECT_FLOAT_EQ(profile[31], 255.0f);

    // A line shorter than the bins leaves some of them empty, at zero.
    const auto narrow = ScrollShiftSearch::profile(Words(20, rgb(255, 255, 255)), 1, 20);
    EXPECT_EQ(std::count(narrow.begin(), narrow.end(), 0.0f), 12);
    EXPECT_EQ(std::count(narrow.begin(), narrow.end(), 255.0f), 20);
}

TEST(ScrollShiftSearch, DownsampleAveragesGroupsOfLines)
{
    std::vector<float> profile;
    for (int line = 0; line < 12; ++line)
        profile.insert(profile.end(), ScrollShiftSearch::bins, float(line));

    const auto grouped = ScrollShiftSearch::downsample(profile, 2, 2, 4);
    ASSERT_EQ(grouped.size(), 64u);
    EXPECT_FLOAT_EQ(grouped[0], 3.5f);
    EXPECT_FLOAT_EQ(grouped[32 + 31], 7.5f);

    const auto copied = ScrollShiftSearch::downsample(profile, 5, 3, 1);
    EXPECT_EQ(copied, std::vector<float>(profile.begin() + 5 * 32, profile.begin() + 8 * 32));
}

TEST(ScrollShiftSearch, FindsForwardAndBackwardScrollsBetweenFixedBands)
{
    // 200-line window, 10-line header and 5-line footer that never move.
    constexpr int length = 64, lines = 200, header = 10, footer = 5;
    const Words content = randomLines(600, length, 1);
    const auto window = [&](int offset) {
        ScrollFrame frame = view(content, length, offset, lines);
        const Words bars = randomLines(lines, length, 2);
        std::copy_n(bars.begin(), header * length, frame.pixels.begin());
        std::copy_n(bars.end() - footer * length, footer * length, frame.pixels.end() - footer * length);
        return frameOf(std::move(frame.pixels), lines, length);
    };
    const ScrollShiftSearch search(lines, length);
    const ScrollFrame reference = window(200);
    for (int shift : {0, 1, 37, 160, -1, -37, -160}) {
        const auto found = search.findShift(reference, window(200 + shift), header, footer);
        ASSERT_TRUE(found) << shift;
        EXPECT_EQ(found->shift, shift);
        EXPECT_LE(std::abs(found->fraction), 0.5);
    }
    EXPECT_EQ(search.findShift(reference, frameOf(randomLines(lines, length, 3), lines, length), header, footer),
              std::nullopt)
        << "unrelated content has no trustworthy offset";
}

TEST(ScrollShiftSearch, HalfLineScrollsGiveAFraction)
{
    constexpr int length = 64, lines = 150;
    const Words content = randomLines(400, length, 4);
    const ScrollShiftSearch search(lines, length);
    for (double moved : {20.5, 41.5, -30.5}) {
        const auto found = search.findShift(view(content, length, 100, lines), view(content, length, 100 + moved, lines), 0, 0);
        ASSERT_TRUE(found) << moved;
        EXPECT_NE(found->fraction, 0.0);
        EXPECT_LE(std::abs(found->fraction), 0.5);
        EXPECT_NEAR(found->shift + found->fraction, moved, 0.25);
    }
}

TEST(ScrollShiftSearch, FeaturelessContentHasNoTrustworthyShift)
{
    // Every shift fits a plain page equally well, so where it moved cannot be told.
    for (int lines : {8, 16, 128}) {
        const ScrollFrame plain = frameOf(Words(std::size_t(lines) * 40, rgb(240, 240, 240)), lines, 40);
        EXPECT_EQ(ScrollShiftSearch(lines, 40).findShift(plain, plain, 0, 0), std::nullopt) << lines;
    }
}

TEST(ScrollShiftSearch, MovesBeyondTheOverlapGiveNoShift)
{
    // A terminal's numbered rows, 24 lines apart, five rows to a wheel click. Rows of different
    // numbers agree in most of their lines, so a shift by whole rows fits nearly everywhere; only
    // the frames' shared lines prove where the page went.
    constexpr int width = 398, spacing = 24;
    static const QImage page = test::NumberedRows::page(1, 400, width, spacing);
    const auto frameAt = [&](int row, int lines) {
        Words words(std::size_t(lines) * width);
        for (int y = 0; y < lines; ++y)
            std::memcpy(words.data() + std::size_t(y) * width, page.constScanLine((row - 1) * spacing + y),
                        std::size_t(width) * sizeof(std::uint32_t));
        return frameOf(std::move(words), lines, width);
    };
    const struct {
        int lines;
        int fromRow;
        int rows;
        std::optional<int> shift;
    } cases[] = {
        {130, 1, 4, 96},    // 34 shared lines
        {130, 1, 5, {}},    // 120 lines, beyond the 114 searched
        {130, 13, 5, {}},
        {130, 12, 5, {}},
        {130, 1, 10, {}},   // rows 1–5 against rows 11–15 differ in one digit only
        {130, 10, -5, {}},
        {834, 100, 30, 720}, // 114 shared lines
        {834, 100, 35, {}},  // nothing shared
        {834, 100, 40, {}},
        {834, 61, 35, {}},
        {834, 200, -30, -720},
        {834, 200, -35, {}}, // a flick back past the whole area
        {834, 200, -60, {}},
    };
    for (const auto& c : cases) {
        const auto found = ScrollShiftSearch(c.lines, width)
                               .findShift(frameAt(c.fromRow, c.lines), frameAt(c.fromRow + c.rows, c.lines), 0, 0);
        EXPECT_EQ(found ? std::optional(found->shift) : std::nullopt, c.shift)
            << c.rows << " rows from row " << c.fromRow << " in " << c.lines << " lines";
    }
}

TEST(ScrollShiftSearch, VerifyForgivesMismatchesOnlyAtTheEnds)
{
    // 300 movable lines scrolled by 20: 280 sampled lines. A stretch of them is replaced, as
    // content that was still loading.
    constexpr int length = 64, lines = 300, shift = 20;
    const Words content = randomLines(400, length, 5);
    const ScrollShiftSearch search(lines, length);
    const ScrollFrame reference = view(content, length, 0, lines);
    const struct {
        double from, to;
        bool accepted;
    } cases[] = {
        {0.50, 0.60, true},  // 90 % match
        {0.80, 1.00, true},  // a quarter at the end: the window of matches is trusted
        {0.00, 0.30, true},  // the same at the start
        {0.00, 0.40, false}, // more than a third at the start
        {0.40, 0.60, false}, // a fifth in the middle
    };
    for (const auto& c : cases) {
        ScrollFrame next = view(content, length, shift, lines);
        const Words noise = randomLines(lines, length, 6);
        const int span = lines - shift;
        for (int y = int(c.from * span); y < int(c.to * span); ++y)
            std::copy_n(noise.begin() + y * length, length, next.pixels.begin() + y * length);
        EXPECT_EQ(search.verify(reference, next, 0, 0, shift), c.accepted) << c.from << "–" << c.to;
    }
    EXPECT_FALSE(search.verify(reference, reference, 0, 0, lines)) << "no overlap left";
}

TEST(ScrollShiftSearch, CarriedFractionsDecideTheAdvance)
{
    const auto always = [](int) { return true; };
    const auto never = [](int) { return false; };
    const struct {
        double from;
        ScrollShiftSearch::Shift found;
        bool confirmed;
        int lines;
        double position;
    } cases[] = {
        {0, {10, 0.4}, true, 10, 10.4},
        {10.4, {10, 0.3}, true, 11, 20.7},
        {10.4, {10, 0.3}, false, 10, 20.0}, // unconfirmed: the fraction is dropped
        {0, {10, 0.5}, true, 11, 10.5},     // halves round away from zero
        {20.7, {3, -0.5}, true, 2, 23.2},
        {0.6, {1, -0.5}, true, 1, 2.0},     // never an advance of 0
    };
    for (const auto& c : cases) {
        const ScrollAdvance advance = scrollAdvance(c.from, c.found, c.confirmed ? always : never);
        EXPECT_EQ(advance.lines, c.lines) << c.from << " + " << c.found.shift << " + " << c.found.fraction;
        EXPECT_NEAR(advance.position, c.position, 1e-9);
    }

    int asked = 0;
    const auto counting = [&](int lines) {
        asked = lines;
        return true;
    };
    scrollAdvance(3.0, {7, 0.2}, counting);
    EXPECT_EQ(asked, 0) << "an advance equal to the shift needs no check";
}
