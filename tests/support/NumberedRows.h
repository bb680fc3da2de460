#pragma once

#include <QImage>
#include <QString>

#include <vector>

namespace pelmot::test {

// A page of numbered rows, like a terminal full of numbers, whose numbers can be read back from
// the pixels: each row shows a guard bar and its number in four digits of a small block font at
// the left edge, black on white, the rest of the row white. The row spacing is no multiple of
// four, and two numbers a few rows apart differ in a few pixels of a line only, as lines of text
// do.
struct NumberedRows {
    static constexpr int rowHeight = 19;
    static constexpr int inkTop = 4;
    static constexpr int inkHeight = 10;
    static constexpr int left = 6;

    // Rows `first` … `first + count − 1` (numbers below 10000), `width` pixels across. Rows
    // `spacing` lines apart other than `rowHeight` are drawn but not read back.
    static QImage page(int first, int count, int width, int spacing = rowHeight);

    // What a picture of such rows shows, top to bottom.
    struct Reading {
        // The number of every row shown whole, in order.
        std::vector<int> numbers;
        // The first thing that is not as the page draws it (a pixel of another colour, a row or a
        // gap of the wrong height), or empty.
        QString fault;
        // Empty when the numbers run from the first to the last without a gap or a repeat and
        // nothing is at fault; otherwise what is wrong.
        QString problem() const;
    };
    static Reading read(const QImage& picture);
};

} // namespace pelmot::test
