// ctest-labels: unit
#include "CaptureKit/ScrollStitcher.h"

#include "support/NumberedRows.h"
#include "support/ScrollPages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>

namespace pelmot {
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ScrollStitcher; a failed comparison then prints "appended(120)" or "noMatch" rather than raw
// bytes.
void PrintTo(const ScrollStitcher::AddResult& result, std::ostream* out)
{
    // Indexed by the numeric value of the kind, so the entries must follow the declaration order
    // of Kind, with one name for each enumerator; a missing name would read past the end of the
    // array.
    static constexpr const char* names[] = {"appended", "first", "unchanged", "scrolledBackward", "noMatch",
                                            "reachedLimit"};
    *out << names[int(result.kind)];
    // The pixel count is printed only for appended, so two appends that differ in distance alone
    // can be told apart in a failure message.
    if (result.kind == ScrollStitcher::AddResult::Kind::appended)
        *out << "(" << result.pixels << ")";
}
} // namespace pelmot

using namespace pelmot;
using Result = ScrollStitcher::AddResult;
using Direction = ScrollStitcher::Direction;
using test::makeScrollPage;
using test::scrollFrame;

namespace {

// Test pages are built and scrolled as rows. Transposing the finished frame turns those rows into
// columns, so one set of pages and expected numbers serves both directions.
QImage inDirection(const QImage& image, Direction direction)
{
    return direction == Direction::vertical ? image : test::transposed(image);
}

// Gives images of different formats one layout of four bytes per pixel, which the byte comparison
// in firstDifference and the QRgb reads in the half-line test depend on.
QImage premultiplied(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); }

// The first line (row, or column when `byColumns`) where the two differ, or −1 when they are the
// same size and equal pixel for pixel.
int firstDifference(const QImage& actual, const QImage& expected, bool byColumns = false)
{
    // Transposing both images turns columns into scan lines, so the loop below serves either
    // direction and the returned index is still a page line.
    const QImage a = premultiplied(byColumns ? test::transposed(actual) : actual);
    const QImage b = premultiplied(byColumns ? test::transposed(expected) : expected);
    if (a.size() != b.size())
        return 0;
    // Compares width × 4 bytes of each line, which is exactly the pixels of a 32-bit format.
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), std::size_t(a.width()) * 4) != 0)
            return y;
    return -1;
}

// The first `to` rows of `page` followed by its last `footer` rows.
QImage pageCut(const QImage& page, int to, int footer)
{
    // The new image starts with undefined pixels; the two loops together write all of its rows. It
    // shares the page's width and format, so the line lengths in bytes agree and whole lines can
    // be copied.
    QImage cut(page.width(), to + footer, page.format());
    for (int y = 0; y < to; ++y)
        std::memcpy(cut.scanLine(y), page.constScanLine(y), std::size_t(page.bytesPerLine()));
    // Counts back from the end of the page: with 3,000 rows, `to` 580 and `footer` 20, result rows
    // 580 to 599 come from page rows 2,980 to 2,999.
    for (int y = 0; y < footer; ++y)
        std::memcpy(cut.scanLine(to + y), page.constScanLine(page.height() - footer + y),
                    std::size_t(page.bytesPerLine()));
    return cut;
}

} // namespace

// A 6,000-row page with a 60-row toolbar and a 40-row status bar seen through a 600-row window.
class ScrollStitcherPage : public ::testing::TestWithParam<Direction> {
protected:
    static constexpr int pageRows = 6000;
    static constexpr int header = 60;
    static constexpr int footer = 40;
    static constexpr int frameRows = 600;
    static constexpr int width = 400;
    // 6,000 − 600 = 5,400, the scroll position at which the window reaches the end of the page.
    static constexpr int lastPosition = pageRows - frameRows;

    // The function-local static builds the page once and shares it between all tests and both
    // directions, although GoogleTest creates a new fixture object for each test.
    static const QImage& page()
    {
        static const QImage page = makeScrollPage(pageRows, width);
        return page;
    }
    // Takes a double so that the half-line test can ask for positions between two rows.
    QImage frameAt(double position) const
    {
        return inDirection(scrollFrame(page(), header, footer, frameRows, position), GetParam());
    }
};

// Checks each answer on the way as well as the final image, so a wrong shift is reported at the
// position where it happens and not just as a damaged result.
TEST_P(ScrollStitcherPage, WholeLineScrollsRebuildThePageExactlyWithBarsOnce)
{
    // The limit of 30,000 lines is far above the page's 6,000, so reachedLimit cannot interfere
    // here.
    ScrollStitcher stitcher(GetParam(), 30000);
    ASSERT_EQ(stitcher.add(frameAt(0)), Result::first());
    // Steps from a single line up to nearly the largest the window allows, with a pause between.
    const int steps[] = {120, 250, 0, 77, 430, 1, 33, 300, 8};
    int position = 0;
    for (int i = 0; position < lastPosition; ++i) {
        // The step is cut so that the last frame lands on the end of the page. One round of steps
        // adds 1,219 lines; after four rounds and 120 + 250 + 0 + 77 the position is 5,323, so the
        // next step is 77 instead of 430.
        const int step = std::min(steps[i % std::size(steps)], lastPosition - position);
        position += step;
        const Result expected = step == 0 ? Result::unchanged() : Result::appended(step);
        ASSERT_EQ(stitcher.add(frameAt(position)), expected) << "at position " << position;
    }

    // The first frame gives 600 lines, bars included, and the appends add the 5,400 scrolled ones.
    EXPECT_EQ(stitcher.length(), pageRows);
    EXPECT_EQ(stitcher.staticBands(), (ScrollStitcher::StaticBands{header, footer}));
    const QImage result = stitcher.image();
    const bool horizontal = GetParam() == Direction::horizontal;
    EXPECT_EQ(result.size(), horizontal ? QSize(pageRows, width) : QSize(width, pageRows));
    EXPECT_EQ(firstDifference(result, inDirection(page(), GetParam()), horizontal), -1);
}

TEST_P(ScrollStitcherPage, HalfLineScrollsFollowThePageWithinOneLine)
{
    ScrollStitcher stitcher(GetParam(), 30000);
    ASSERT_EQ(stitcher.add(frameAt(0)), Result::first());
    // The halves make positions alternate between whole and half lines: 150.5, 250, 450.5, 571,
    // 871, 931.5, and so on.
    const double steps[] = {150.5, 99.5, 200.5, 120.5, 300, 60.5};
    double position = 0;
    for (int i = 0; position < lastPosition; ++i) {
        position = std::min(position + steps[i % std::size(steps)], double(lastPosition));
        const Result result = stitcher.add(frameAt(position));
        // Only the kind is compared, since a step such as 150.5 has no exact whole-line count to
        // expect.
        ASSERT_EQ(result.kind, Result::Kind::appended) << "at position " << position;
    }

    // Tolerance: the stitched length is within one line of the page's, and every stitched line is
    // the page's line at its index, the line before or after it, or the half-way mix of two of
    // those, each channel within 1 of it.
    EXPECT_LE(std::abs(stitcher.length() - pageRows), 1);
    const bool horizontal = GetParam() == Direction::horizontal;
    // Puts page lines back into rows for both directions, so the checks below can index result and
    // source alike.
    const QImage result = premultiplied(horizontal ? test::transposed(stitcher.image()) : stitcher.image());
    const QImage& source = page();
    // Reads a scan line as 32-bit pixels without converting it. The result was converted above,
    // but the source comes straight from page(), so that page must be in a 32-bit format.
    const auto row = [](const QImage& image, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y)); };
    const auto near = [&](const QRgb* line, const QRgb* a, const QRgb* b) {
        for (int x = 0; x < width; ++x) {
            // The mean is rounded up: 100 and 103 give 102, so 101 to 103 pass. When both lines
            // are the same one the mean is that line itself, so a single call covers plain lines
            // and mixes.
            const auto mid = [](int u, int v) { return (u + v + 1) / 2; };
            if (std::abs(qRed(line[x]) - mid(qRed(a[x]), qRed(b[x]))) > 1
                || std::abs(qGreen(line[x]) - mid(qGreen(a[x]), qGreen(b[x]))) > 1
                || std::abs(qBlue(line[x]) - mid(qBlue(a[x]), qBlue(b[x]))) > 1)
                return false;
        }
        return true;
    };
    int unmatched = 0;
    for (int y = 0; y < result.height(); ++y) {
        // The footer ends the result whatever its length.
        const int at = y >= result.height() - footer ? pageRows - (result.height() - y) : y;
        bool matched = false;
        for (int from = std::max(0, at - 1); from <= std::min(pageRows - 1, at + 1) && !matched; ++from)
            for (int to = from; to <= std::min(pageRows - 1, from + 1) && !matched; ++to)
                matched = near(row(result, y), row(source, from), row(source, to));
        unmatched += !matched;
        // Describes the first three bad lines only, to keep the log readable when a wrong shift
        // spoils thousands; the final check still counts all of them.
        if (!matched && unmatched <= 3)
            ADD_FAILURE() << "stitched line " << y << " is not near page line " << at;
    }
    EXPECT_EQ(unmatched, 0);
}

INSTANTIATE_TEST_SUITE_P(Directions, ScrollStitcherPage,
                         ::testing::Values(Direction::vertical, Direction::horizontal),
                         [](const auto& info) {
                             // These strings become part of the test names, so they must be unique
                             // and use only characters GoogleTest accepts there.
                             return info.param == Direction::vertical ? "vertical" : "horizontal";
                         });

// Rows of text 19 lines apart in a 600-line window, 400 pixels across: two lines a few rows apart
// differ in fewer pixels than a line may and still match, so only the exact shift is right.
class ScrollStitcherTextRows : public ::testing::TestWithParam<int> {
protected:
    static constexpr int width = 400;
    static constexpr int frameRows = 600;
    static constexpr int rowHeight = test::NumberedRows::rowHeight;

    // Must be long enough for the furthest frame used below: forty clicks of 95 lines plus a
    // 600-line window need 4,400 lines.
    static const QImage& page()
    {
        static const QImage page = test::NumberedRows::page(1, 400, width);
        return page;
    }
    static QImage frameAt(int position) { return scrollFrame(page(), 0, 0, frameRows, position); }
};

TEST_P(ScrollStitcherTextRows, FindsTheExactShiftAndKeepsTheRowsOnce)
{
    // The parameters 1, 5 and 20 give shifts of 19, 95 and 380 lines; the last still leaves 220
    // lines shared by both frames.
    const int shift = GetParam() * rowHeight;
    // Seven is not a multiple of the row height, so the window's edge cuts through a row of text
    // and the shift cannot be found by relying on rows aligned to the frame.
    const int start = 7;
    ScrollStitcher stitcher(Direction::vertical, 30000);
    ASSERT_EQ(stitcher.add(frameAt(start)), Result::first());
    EXPECT_EQ(stitcher.add(frameAt(start)), Result::unchanged());
    EXPECT_EQ(stitcher.add(frameAt(start + shift)), Result::appended(shift));
    EXPECT_EQ(firstDifference(stitcher.image(), page().copy(0, start, width, frameRows + shift)), -1);
    EXPECT_EQ(stitcher.add(frameAt(start + shift)), Result::unchanged()) << "a frame that did not move";
}

INSTANTIATE_TEST_SUITE_P(Rows, ScrollStitcherTextRows, ::testing::Values(1, 5, 20),
                         [](const auto& info) { return std::to_string(info.param) + "rows"; });

// Forty wheel clicks of five rows each, as a terminal scrolls: the result holds every row once.
TEST_F(ScrollStitcherTextRows, ManyClicksKeepEveryRowOnce)
{
    constexpr int click = 5 * rowHeight;
    constexpr int clicks = 40;
    ScrollStitcher stitcher(Direction::vertical, 30000);
    ASSERT_EQ(stitcher.add(frameAt(0)), Result::first());
    for (int i = 1; i <= clicks; ++i)
        ASSERT_EQ(stitcher.add(frameAt(i * click)), Result::appended(click)) << "click " << i;
    // The result is checked twice, by reading its rows back and then pixel by pixel against 3,800
    // + 600 = 4,400 page lines.
    const auto reading = test::NumberedRows::read(stitcher.image());
    EXPECT_EQ(reading.problem(), QString());
    EXPECT_EQ(firstDifference(stitcher.image(), page().copy(0, 0, width, frameRows + clicks * click)), -1);
}

// Rows that all look alike fit at every whole row: how far the page went cannot be told, and
// no guess is stitched.
TEST(ScrollStitcher, RepeatingRowsGiveNoShift)
{
    QImage page = test::NumberedRows::page(9, 1, 400);
    const int rowHeight = page.height();
    // The copy is larger than its source, which makes QImage pad the new area; the loop below then
    // overwrites the padding with repeats of the first row.
    page = page.copy(0, 0, 400, rowHeight * 60);
    for (int y = rowHeight; y < page.height(); ++y)
        std::memcpy(page.scanLine(y), page.constScanLine(y % rowHeight), std::size_t(page.bytesPerLine()));
    ScrollStitcher stitcher(Direction::vertical, 30000);
    ASSERT_EQ(stitcher.add(scrollFrame(page, 0, 0, 600, 0)), Result::first());
    // With rows 19 lines high, 100 = 5 × 19 + 5, so this frame looks the same as one scrolled by
    // 5, 24 or 43 lines and no single shift stands out.
    EXPECT_EQ(stitcher.add(scrollFrame(page, 0, 0, 600, 100)), Result::noMatch());
    EXPECT_EQ(stitcher.length(), 600);
}

// A 130-line area over a terminal whose wheel clicks move 120 lines: each click leaves too few
// shared lines to tell where the page went (nor whether it went anywhere), so nothing is
// stitched until a frame comes back within reach of the last one taken.
TEST(ScrollStitcher, StepsBeyondTheOverlapAreNeverAppended)
{
    // A click of 120 lines leaves 10 of the 130 shared. It is also exactly five rows of 24, so the
    // rows land where others stood and only their contents differ.
    constexpr int width = 398, spacing = 24, lines = 130;
    const QImage page = test::NumberedRows::page(1, 200, width, spacing);
    ScrollStitcher stitcher(Direction::vertical, 30000);
    ASSERT_EQ(stitcher.add(scrollFrame(page, 0, 0, lines, 0)), Result::first());
    for (int click = 1; click <= 8; ++click)
        EXPECT_EQ(stitcher.add(scrollFrame(page, 0, 0, lines, 120 * click)), Result::noMatch()) << "click " << click;
    EXPECT_EQ(stitcher.length(), lines);
    // The rejected frames did not replace the reference, so this one is measured from position 0:
    // it moved 96 lines and shares 34 with the first frame.
    EXPECT_EQ(stitcher.add(scrollFrame(page, 0, 0, lines, 4 * spacing)), Result::appended(4 * spacing));
    EXPECT_EQ(firstDifference(stitcher.image(), page.copy(0, 0, width, lines + 4 * spacing)), -1);
}

TEST(ScrollStitcher, ToolbarAndStatusBarAppearOnceAfterTheFirstAppend)
{
    // 1,000-row window, 60-row toolbar, 40-row status bar, scrolled by 200 rows.
    const QImage page = makeScrollPage(1200, 200);
    ScrollStitcher stitcher(Direction::vertical, 30000);
    ASSERT_EQ(stitcher.add(scrollFrame(page, 60, 40, 1000, 0)), Result::first());
    // Before any append the result is simply the first frame, both bars included.
    EXPECT_EQ(stitcher.length(), 1000);
    EXPECT_EQ(stitcher.add(scrollFrame(page, 60, 40, 1000, 200)), Result::appended(200));
    EXPECT_EQ(stitcher.staticBands(), (ScrollStitcher::StaticBands{60, 40}));
    EXPECT_EQ(stitcher.length(), 1200);
    EXPECT_EQ(firstDifference(stitcher.image(), page), -1);
}

TEST(ScrollStitcher, AnswersEveryKindOfFrameAndStopsAtItsLimit)
{
    // A 300-row window with a 30-row toolbar and a 20-row status bar; 600 rows at most.
    const QImage page = makeScrollPage(3000, 200, 7);
    const auto frame = [&](int position) { return scrollFrame(page, 30, 20, 300, position); };
    ScrollStitcher stitcher(Direction::vertical, 600);

    EXPECT_EQ(stitcher.add(frame(0)), Result::first());
    // The bars are not known from a single frame; they are reported once a scroll has shown which
    // lines stay in place.
    EXPECT_EQ(stitcher.staticBands(), std::nullopt);
    EXPECT_EQ(stitcher.add(frame(0)), Result::unchanged());
    EXPECT_EQ(stitcher.add(frame(100)), Result::appended(100));
    EXPECT_EQ(stitcher.length(), 400);

    EXPECT_EQ(stitcher.add(frame(50)), Result::scrolledBackward());
    // One column, then one row, short of the expected size. The count of 2 below also shows that
    // the backward scroll just before was not counted as a miss.
    EXPECT_EQ(stitcher.add(frame(100).copy(0, 0, 199, 300)), Result::noMatch());
    EXPECT_EQ(stitcher.add(frame(100).copy(0, 0, 200, 299)), Result::noMatch());
    EXPECT_EQ(stitcher.consecutiveMisses(), 2);
    EXPECT_EQ(stitcher.length(), 400) << "rejected frames leave the stitch alone";
    EXPECT_EQ(stitcher.add(frame(100)), Result::unchanged());
    EXPECT_EQ(stitcher.consecutiveMisses(), 0);

    // Still compared with the frame at 100, not with the rejected ones.
    EXPECT_EQ(stitcher.add(frame(250)), Result::appended(150));
    EXPECT_EQ(stitcher.length(), 550);

    // 150 new rows but room for 50: those are added and the status bar still ends the result.
    EXPECT_EQ(stitcher.add(frame(400)), Result::reachedLimit());
    EXPECT_EQ(stitcher.length(), 600);
    // The 600 lines are page rows 0 to 579 followed by the 20 status bar rows from the end of the
    // page.
    EXPECT_EQ(firstDifference(stitcher.image(), pageCut(page, 580, 20)), -1);

    EXPECT_EQ(stitcher.add(frame(450)), Result::reachedLimit());
    // The size alone would give noMatch earlier on; once the limit is reached that check no longer
    // decides the answer.
    EXPECT_EQ(stitcher.add(QImage(10, 10, QImage::Format_RGB32)), Result::reachedLimit())
        << "frames past the limit are not examined";
    EXPECT_EQ(stitcher.length(), 600);
}

TEST(ScrollStitcher, MissesCountOnlyInARow)
{
    const QImage page = makeScrollPage(1000, 120, 3);
    const auto frame = [&](int position) { return scrollFrame(page, 0, 0, 200, position); };
    ScrollStitcher stitcher(Direction::vertical, 30000);
    ASSERT_EQ(stitcher.add(frame(0)), Result::first());
    // One row taller than the window. Its pixels are left unset, as the size is what the test is
    // about.
    const QImage wrongSize(120, 201, QImage::Format_RGB32);

    EXPECT_EQ(stitcher.add(wrongSize), Result::noMatch());
    EXPECT_EQ(stitcher.add(wrongSize), Result::noMatch());
    EXPECT_EQ(stitcher.consecutiveMisses(), 2);
    EXPECT_EQ(stitcher.add(frame(0)), Result::unchanged());
    EXPECT_EQ(stitcher.consecutiveMisses(), 0);

    // A different page in the same window: nothing lines up.
    const QImage other = makeScrollPage(200, 120, 99);
    // This frame has the right size, so it is refused for its content, and it counts as a miss
    // just as a wrong size does. The count starts again from 1 because the unchanged frame cleared
    // it.
    EXPECT_EQ(stitcher.add(other), Result::noMatch());
    EXPECT_EQ(stitcher.consecutiveMisses(), 1);
    EXPECT_EQ(stitcher.add(frame(40)), Result::appended(40));
    EXPECT_EQ(stitcher.consecutiveMisses(), 0);
}

TEST(ScrollStitcher, ChangesWithinSixteenLinesCountAsNoMovement)
{
    const QImage page = makeScrollPage(1000, 120, 5);
    const QImage first = scrollFrame(page, 0, 0, 200, 0);
    ScrollStitcher stitcher(Direction::vertical, 30000);
    ASSERT_EQ(stitcher.add(first), Result::first());

    QImage blinking = first.copy();
    // Rows 90 to 105 are exactly sixteen, the largest change that still has to pass as no
    // movement.
    for (int y = 90; y < 106; ++y)
        std::fill_n(reinterpret_cast<QRgb*>(blinking.scanLine(y)), 120, qRgb(255, 0, 255));
    EXPECT_EQ(stitcher.add(blinking), Result::unchanged());
    EXPECT_EQ(stitcher.length(), 200);

    ScrollStitcher tiny(Direction::vertical, 30000);
    // Here the whole frame is sixteen lines, so even a real scroll of 5 falls within the
    // tolerance.
    ASSERT_EQ(tiny.add(scrollFrame(page, 0, 0, 16, 0)), Result::first());
    EXPECT_EQ(tiny.add(scrollFrame(page, 0, 0, 16, 5)), Result::unchanged())
        << "a frame of 16 lines never moves";
}

TEST(ScrollStitcher, FirstFrameStartsTheResult)
{
    const struct {
        int requested;
        int kept;
    } limits[] = {{0, 1}, {-5, 1}, {1, 1}, {30000, 30000}};
    for (const auto& limit : limits)
        EXPECT_EQ(ScrollStitcher(Direction::vertical, limit.requested).maxLength(), limit.kept) << limit.requested;

    const QImage frame = makeScrollPage(90, 150, 11);
    for (Direction direction : {Direction::vertical, Direction::horizontal}) {
        ScrollStitcher stitcher(direction, 30000);
        EXPECT_TRUE(stitcher.image().isNull());
        EXPECT_EQ(stitcher.length(), 0);
        EXPECT_EQ(stitcher.add(frame), Result::first());
        // The same untransposed image is used both times: its length is its 90 rows when scrolled
        // vertically and its 150 columns when scrolled horizontally.
        EXPECT_EQ(stitcher.length(), direction == Direction::vertical ? 90 : 150);
        EXPECT_EQ(stitcher.staticBands(), std::nullopt);
        const QImage image = stitcher.image();
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(image.colorSpace(), QColorSpace(QColorSpace::SRgb));
        EXPECT_EQ(firstDifference(image, frame), -1);
    }
}

TEST(ScrollStitcher, UnusableFirstFrameLeavesTheStitcherEmpty)
{
    ScrollStitcher stitcher(Direction::vertical, 30000);
    EXPECT_EQ(stitcher.add(QImage()), Result::noMatch());
    // Qt makes a null image of any size with a zero side. Both frames count as misses although
    // there is no earlier frame to compare with, and a usable one afterwards is still answered as
    // the first.
    EXPECT_EQ(stitcher.add(QImage(0, 40, QImage::Format_RGB32)), Result::noMatch());
    EXPECT_EQ(stitcher.consecutiveMisses(), 2);
    EXPECT_EQ(stitcher.length(), 0);
    EXPECT_TRUE(stitcher.image().isNull());
    EXPECT_TRUE(stitcher.preview().isNull());
    EXPECT_EQ(stitcher.add(makeScrollPage(50, 60)), Result::first());
}

TEST(ScrollStitcher, OpaqueFramesStayOpaqueWhateverTheirUnusedByte)
{
    // Window-system captures in a 32-bit RGB format may leave the fourth byte at zero.
    QImage frame(40, 30, QImage::Format_RGB32);
    frame.fill(0x00336699u);
    ScrollStitcher stitcher(Direction::horizontal, 30000);
    ASSERT_EQ(stitcher.add(frame), Result::first());
    // The expected value is the fill colour with its alpha at 0xFF; a zero alpha carried into the
    // result would make the pixel transparent.
    EXPECT_EQ(stitcher.image().pixel(5, 5), 0xFF336699u);
}

TEST(ScrollStitcher, GreyFramesAreDrawnIntoTheRgbColourSpaceAlreadyChosen)
{
    QImage grey(60, 40, QImage::Format_Grayscale8);
    grey.fill(0);
    for (int y = 0; y < 40; ++y)
        grey.scanLine(y)[7] = uchar(100 + y);

    ScrollStitcher stitcher(Direction::vertical, 30000);
    ASSERT_EQ(stitcher.add(grey), Result::first());
    EXPECT_EQ(stitcher.image().colorSpace(), QColorSpace(QColorSpace::SRgb));
    EXPECT_EQ(stitcher.image().pixel(7, 3), qRgb(103, 103, 103));

    QImage wide(60, 40, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    wide.setColorSpace(QColorSpace::DisplayP3);
    // The order of the three parts matters: reset() empties the stitch but keeps the colour space,
    // so the grey frame at the end takes Display P3 from this wide frame, whereas the same frame
    // gave sRGB at the start.
    stitcher.reset();
    ASSERT_EQ(stitcher.add(wide), Result::first());
    EXPECT_EQ(stitcher.image().colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    EXPECT_EQ(stitcher.image().pixel(0, 0), QColor(Qt::darkCyan).rgb()) << "no conversion into its own space";

    stitcher.reset();
    ASSERT_EQ(stitcher.add(grey), Result::first());
    EXPECT_EQ(stitcher.image().colorSpace(), QColorSpace(QColorSpace::DisplayP3));
}

TEST(ScrollStitcher, PreviewKeptUpToDateMatchesOneBuiltAtTheEnd)
{
    // 1,000 pixels across the lines: the preview halves both sides.
    const QImage page = makeScrollPage(3000, 1000, 21);
    for (Direction direction : {Direction::vertical, Direction::horizontal}) {
        SCOPED_TRACE(direction == Direction::vertical ? "vertical" : "horizontal");
        const auto frame = [&](int position) { return inDirection(scrollFrame(page, 50, 30, 400, position), direction); };
        // Both stitchers get the same frames, but `eager` is asked for its preview after each one
        // and `lazy` only at the end, so incremental updates are compared with a single build.
        ScrollStitcher eager(direction, 30000);
        ScrollStitcher lazy(direction, 30000);
        // Shifts such as 101, 149 and 1 make the length odd at times, so a preview line may cover
        // just one result line until the next append completes it. The largest, 267, leaves 53 of
        // the 320 scrolling lines shared.
        for (int position : {0, 101, 250, 251, 399, 600, 613, 880}) {
            ASSERT_NE(eager.add(frame(position)).kind, Result::Kind::noMatch) << position;
            lazy.add(frame(position));
            const QImage shown = eager.preview();
            // The preview length rounds up: 501 result lines give 251 preview lines.
            ASSERT_EQ(direction == Direction::vertical ? shown.size() : shown.size().transposed(),
                      QSize(500, (eager.length() + 1) / 2));
        }
        const QImage shown = eager.preview();
        EXPECT_EQ(firstDifference(shown, lazy.preview()), -1);

        // Each preview pixel is the rounded mean of a 2 × 2 block of the result.
        const QImage full = eager.image();
        // The last point is the far corner. The final length is 400 + 880 = 1,280, an even number,
        // so its 2 × 2 block lies wholly inside the result.
        for (const QPoint at : {QPoint(0, 0), QPoint(17, 123), QPoint(shown.width() - 1, shown.height() - 1)}) {
            int sums[3] = {};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const QRgb p = full.pixel(2 * at.x() + dx, 2 * at.y() + dy);
                    sums[0] += qRed(p), sums[1] += qGreen(p), sums[2] += qBlue(p);
                }
            // Adding 2 before dividing by 4 rounds to nearest with halves going up: a sum of 10
            // gives 3.
            EXPECT_EQ(shown.pixel(at), qRgb((sums[0] + 2) / 4, (sums[1] + 2) / 4, (sums[2] + 2) / 4))
                << at.x() << "," << at.y();
        }
    }
}

TEST(ScrollStitcher, PreviewHalvesItsScaleWhenItOutgrowsItsBudget)
{
    // 200 pixels across: full scale until 20,000 lines (4,000,000 preview pixels), half beyond.
    const QImage page = makeScrollPage(21000, 200, 31);
    const auto frame = [&](int position) { return scrollFrame(page, 0, 0, 600, position); };
    ScrollStitcher eager(Direction::vertical, 30000);
    ScrollStitcher lazy(Direction::vertical, 30000);
    for (int position = 0; position <= 20400; position += 400) {
        ASSERT_NE(eager.add(frame(position)).kind, Result::Kind::noMatch) << position;
        lazy.add(frame(position));
        // Looks at every fifth frame while the result is within 20,000 lines. The last such check
        // is at position 18,000 with 18,600 lines, so `eager` already holds a full-scale preview
        // when the scale has to change.
        if (position % 2000 == 0 && eager.length() <= 20000) {
            ASSERT_EQ(eager.preview().size(), QSize(200, eager.length()));
        }
    }
    ASSERT_EQ(eager.length(), 21000);
    EXPECT_EQ(eager.preview().size(), QSize(100, 10500));
    // A preview reduced after it was built at full scale must equal one that was first requested
    // at half scale.
    EXPECT_EQ(firstDifference(eager.preview(), lazy.preview()), -1);
}
