#pragma once

#include <QImage>
#include <QRect>

#include "support/SelfProcess.h"

#include <chrono>
#include <memory>

namespace pelmot::test {

// Another application with a long page to scroll: this test program started again in a mode that
// opens one frameless window holding a static header bar, a scroll view over a generated page of
// `pageLines` lines and a static footer bar, and waits to be killed. Horizontally the page is
// turned on its side and the bars stand at its left and right. A wheel click scrolls
// `pixelsPerClick`.
class ScrollPageApp {
public:
    enum class Direction { vertical, horizontal };
    static constexpr int pageLines = 6000;
    static constexpr int headerLines = 40;
    static constexpr int footerLines = 30;
    static constexpr int pixelsPerClick = 60;

    // `geometry` in root pixels; nothing when the application did not come up.
    static std::unique_ptr<ScrollPageApp> open(Direction direction, const QRect& geometry);
    // A window of `numberedRows` numbered rows (`NumberedRows`), from 1, without bars, that a
    // wheel click scrolls by five rows as a terminal does: at once, or `lateRepaint` after the
    // click, as a busy page does.
    static constexpr int numberedRows = 300;
    static constexpr std::chrono::milliseconds lateRepaint{50};
    enum class Repaint { atOnce, late };
    static std::unique_ptr<ScrollPageApp> openNumberedRows(const QRect& geometry, Repaint repaint = Repaint::atOnce);

    // The whole window, bars included, in root pixels.
    QRect area() const { return m_area; }
    // What a perfect stitch of the window gives: the header once, the whole page, the footer once.
    static QImage wholePage(Direction direction, QSize area);

private:
    static std::unique_ptr<ScrollPageApp> start(char mode, const QRect& geometry);
    explicit ScrollPageApp(SelfProcess process) : m_process(std::move(process)) {}
    SelfProcess m_process;
    QRect m_area;
};

// How far `actual` is from `expected`: the share of pixels whose colour differs by more than a
// few levels in any channel (1 when the sizes differ), and the rectangle they lie in.
struct ImageDifference {
    double share = 0;
    QRect bounds;
};
ImageDifference difference(const QImage& actual, const QImage& expected);

} // namespace pelmot::test
