/*
 * Draws pages of numbered rows and reads the numbers back from a picture, so that a test can tell
 * whether rows were lost, repeated or moved. Drawing and reading both ask `inked` what a row looks
 * like, which keeps them in agreement. Reading splits the picture into bands of ink and paper,
 * checks their heights, decodes the full rows and compares their pixels; `problem` then checks
 * that the numbers run on.
 */
#include "support/NumberedRows.h"

#include <algorithm>
#include <array>
#include <optional>

namespace pelmot::test {

namespace {

constexpr QRgb ink = 0xFF000000u;
constexpr QRgb paper = 0xFFFFFFFFu;
constexpr int digits = 4;
constexpr int scale = 2;
// The guard is a solid bar left of the digits that puts ink on each line of a row, whatever its
// number.
constexpr int guardWidth = 2;
constexpr int digitLeft = NumberedRows::left + 2 * guardWidth;
// Three font columns and a blank one, two pixels each, make 8 pixels from one digit to the next.
constexpr int digitAdvance = 4 * scale;

// Three columns by five rows per digit, one row a string.
constexpr std::array<std::array<const char*, 5>, 10> font{{
    {"###", "#.#", "#.#", "#.#", "###"}, {".#.", "##.", ".#.", ".#.", "###"}, {"###", "..#", "###", "#..", "###"},
    {"###", "..#", "###", "..#", "###"}, {"#.#", "#.#", "###", "..#", "..#"}, {"###", "#..", "###", "..#", "###"},
    {"###", "#..", "###", "#.#", "###"}, {"###", "..#", "..#", "..#", "..#"}, {"###", "#.#", "###", "#.#", "###"},
    {"###", "#.#", "###", "..#", "###"},
}};

// Positions count from the left: for 1234 and position 1 the loop divides twice, leaving 12, and
// the result is 2. Numbers above 9999 show only their last four digits.
int digitOf(int number, int position)
{
    for (int i = position + 1; i < digits; ++i)
        number /= 10;
    return number % 10;
}

// Whether pixel `x` of ink line `y` (0 … inkHeight − 1) of the row numbered `number` is inked.
bool inked(int number, int x, int y)
{
    if (x >= NumberedRows::left && x < NumberedRows::left + guardWidth)
        return true;
    const int position = (x - digitLeft) / digitAdvance;
    const int column = (x - digitLeft) % digitAdvance / scale;
    // Just left of the digits, integer division rounds toward zero and also gives position 0, so
    // `x` has to be tested itself. Column 3 is the blank one.
    if (x < digitLeft || position >= digits || column >= 3)
        return false;
    return font[std::size_t(digitOf(number, position))][std::size_t(y / scale)][column] == '#';
}

// The digit drawn in the cell of `position` on the band whose ink starts at `top`, if any is.
std::optional<int> readDigit(const QImage& image, int top, int position)
{
    for (int digit = 0; digit < 10; ++digit) {
        // Puts the digit in its place with zeros around it, as 7 in position 1 gives 700, so that
        // `inked` can serve as the pattern to match.
        const int number = digit * [&] { int p = 1; for (int i = position + 1; i < digits; ++i) p *= 10; return p; }();
        bool same = true;
        for (int y = 0; y < NumberedRows::inkHeight && same; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(top + y));
            // A blended pixel counts as paper here; the full comparison in `read` is what rejects
            // it.
            for (int x = digitLeft + position * digitAdvance; x < digitLeft + position * digitAdvance + 3 * scale; ++x)
                same = same && (line[x] == ink) == inked(number, x, y);
        }
        if (same)
            return digit;
    }
    return std::nullopt;
}

} // namespace

// `spacing` must be at least inkTop + inkHeight, or the last row's lines would fall below the
// page. Digits that do not fit in `width` are cut off.
QImage NumberedRows::page(int first, int count, int width, int spacing)
{
    QImage page(width, count * spacing, QImage::Format_RGB32);
    page.fill(paper);
    for (int row = 0; row < count; ++row)
        for (int y = 0; y < inkHeight; ++y) {
            auto* line = reinterpret_cast<QRgb*>(page.scanLine(row * spacing + inkTop + y));
            for (int x = 0; x < std::min(width, digitLeft + digits * digitAdvance); ++x)
                if (inked(first + row, x, y))
                    line[x] = ink;
        }
    return page;
}

NumberedRows::Reading NumberedRows::read(const QImage& picture)
{
    Reading reading;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const auto blank = [&](int y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        return std::all_of(line, line + width, [](QRgb p) { return p == paper; });
    };
    // Runs of lines with ink and of blank lines, alternating.
    struct Run {
        bool ink;
        int top;
        int height;
    };
    std::vector<Run> runs;
    for (int y = 0; y < image.height(); ++y) {
        const bool hasInk = !blank(y);
        if (!runs.empty() && runs.back().ink == hasInk)
            ++runs.back().height;
        else
            runs.push_back({hasInk, y, 1});
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        const bool cut = i == 0 || i + 1 == runs.size();
        const int expected = run.ink ? inkHeight : rowHeight - inkHeight;
        // The picture's edge may shorten the first and last band, but no band may be too high. A
        // row missing between two others shows up as a gap that is too high.
        if (run.height > expected || (!cut && run.height != expected)) {
            reading.fault = QStringLiteral("%1 at line %2 is %3 lines high")
                                .arg(run.ink ? QStringLiteral("a row") : QStringLiteral("a gap"))
                                .arg(run.top)
                                .arg(run.height);
            return reading;
        }
        // A row cut by the edge is passed over, so a picture starting halfway through row 12 gives
        // 13 as its first number.
        if (!run.ink || run.height != inkHeight)
            continue;
        int number = 0;
        for (int position = 0; position < digits; ++position) {
            const auto digit = readDigit(image, run.top, position);
            if (!digit) {
                reading.fault = QStringLiteral("the row at line %1 shows no digit in place %2").arg(run.top).arg(position);
                return reading;
            }
            number = number * 10 + *digit;
        }
        // Matching digits are not enough: this also covers the guard, the spaces between digits
        // and the rest of the line, so a stray mark is found.
        for (int y = 0; y < inkHeight; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(run.top + y));
            for (int x = 0; x < width; ++x)
                if (line[x] != (inked(number, x, y) ? ink : paper)) {
                    reading.fault = QStringLiteral("pixel %1,%2 of row %3 is not as drawn").arg(x).arg(run.top + y).arg(number);
                    return reading;
                }
        }
        reading.numbers.push_back(number);
    }
    return reading;
}

QString NumberedRows::Reading::problem() const
{
    // A fault ends the reading early, so it is reported ahead of the numbers gathered until then.
    if (!fault.isEmpty())
        return fault;
    if (numbers.empty())
        return QStringLiteral("no rows");
    // Numbers 5, 6, 8 give "row 8 follows row 6". The first number may be anything, and a single
    // row passes.
    for (std::size_t i = 1; i < numbers.size(); ++i)
        if (numbers[i] != numbers[i - 1] + 1)
            return QStringLiteral("row %1 follows row %2").arg(numbers[i]).arg(numbers[i - 1]);
    return {};
}

} // namespace pelmot::test
