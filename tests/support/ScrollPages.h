#pragma once

#include <QImage>

#include <cstdint>

namespace pelmot::test {

// A generated page to scroll through: every row has its own colour and the rows carry scattered
// blocks, so no two rows look alike and every offset between two views is unambiguous.
QImage makeScrollPage(int rows, int width, std::uint32_t seed = 1);

// What a `frameRows`-high window over `page` shows when its first `header` and last `footer` rows
// stay put (toolbars, status bars) and the rows between show the page's content scrolled to
// `position` rows past its start. A fractional position draws every row as the weighted mix of
// two neighbouring content rows, as scrolling by part of a device pixel does.
QImage scrollFrame(const QImage& page, int header, int footer, int frameRows, double position);

// Rows become columns: how the same page looks when it scrolls sideways.
QImage transposed(const QImage& image);

} // namespace pelmot::test
