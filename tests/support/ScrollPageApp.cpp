/*
 * Shows a scrollable page in a window of a second process, and works out the picture that
 * scrolling through all of it should give. The test's side packs a mode letter and a rectangle
 * into an environment variable and starts the process; there a static initialiser finds the
 * variable, builds the window and never goes on to main. The first line that comes back holds the
 * four numbers start() keeps as the page's area. The page process and wholePage() draw from the
 * same verticalParts(), which is what makes their pictures comparable with difference().
 */
#include "support/ScrollPageApp.h"

#include "support/NumberedRows.h"
#include "support/ScrollPages.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace pelmot::test {

namespace {

// Its mere presence makes a process the page process. A value reads "v 100 50 800 600": the mode,
// then x, y, width and height. The modes are v for vertical, h for horizontal, n for numbered rows
// and l for numbered rows that move late.
constexpr const char* pageModeVariable = "PELMOT_TEST_SCROLL_PAGE";

using Direction = ScrollPageApp::Direction;

// The three parts in their vertical form, `width` pixels across.
struct Parts {
    QImage header;
    QImage page;
    QImage footer;
};

Parts verticalParts(int width)
{
    return {makeScrollPage(ScrollPageApp::headerLines, width, 7), makeScrollPage(ScrollPageApp::pageLines, width, 1),
            makeScrollPage(ScrollPageApp::footerLines, width, 9)};
}

QLabel* pictureLabel(const QImage& image)
{
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(image));
    label->setFixedSize(image.size());
    label->setContentsMargins(0, 0, 0, 0);
    return label;
}

// Moves the page only a while after each turn of the wheel, as a busy application does: a frame
// taken at once still shows the page where it was.
class LateScrolling final : public QObject {
public:
    LateScrolling(QScrollBar& bar, QObject* parent) : QObject(parent), m_bar(bar) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        // A wheel click is 120 units, positive when turned away from the user, which must lower
        // the scroll value: hence the minus below. A turn of less than 120 counts as no click.
        const int clicks = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
        // The bar is the timer's context, so a move still pending when the bar is destroyed is
        // dropped.
        QTimer::singleShot(ScrollPageApp::lateRepaint, &m_bar, [bar = &m_bar, clicks] {
            bar->setValue(bar->value() - clicks * QApplication::wheelScrollLines() * bar->singleStep());
        });
        // Swallowed, or the scroll area would also move the page at once.
        return true;
    }

private:
    QScrollBar& m_bar;
};

// The body of the second process.
[[noreturn]] void runPageProcess(const char* description)
{
    // The kernel kills this process when the thread that started it ends, so a crashed test leaves
    // no window behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    char mode = 'v';
    int x = 0, y = 0, width = 0, height = 0;
    // Static initialisation is still under way here, so this leaves without running exit handlers
    // or static destructors.
    if (std::sscanf(description, "%c %d %d %d %d", &mode, &x, &y, &width, &height) != 5)
        _exit(2);
    const bool horizontal = mode == 'h';
    const bool late = mode == 'l';
    const bool numbered = mode == 'n' || late;
    int argc = 1;
    char name[] = "scroll-page";
    char* argv[] = {name, nullptr};
    // QApplication keeps referring to argc and argv, which must live as long as it does.
    QApplication app(argc, argv);
    // With a single step of one 19-pixel row, a click moves a numbered page by 5 × 19 = 95 pixels.
    QApplication::setWheelScrollLines(numbered ? 5 : 3);

    // A horizontal page is a vertical one turned on its side, so the window's height becomes the
    // parts' width.
    Parts parts = verticalParts(horizontal ? height : width);
    if (horizontal)
        parts = {transposed(parts.header), transposed(parts.page), transposed(parts.footer)};
    // The empty header and footer leave the whole window to the rows.
    if (numbered)
        parts = {QImage(width, 0, QImage::Format_RGB32), NumberedRows::page(1, ScrollPageApp::numberedRows, width),
                 QImage(width, 0, QImage::Format_RGB32)};

    QWidget window;
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("Pelmot scroll page"));
    auto* layout = new QBoxLayout(horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, &window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* view = new QScrollArea;
    view->setFrameShape(QFrame::NoFrame);
    // The hidden bars still hold the scroll position and answer the wheel.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setWidget(pictureLabel(parts.page));
    // Three lines of this many pixels per wheel click.
    view->verticalScrollBar()->setSingleStep(numbered ? NumberedRows::rowHeight : ScrollPageApp::pixelsPerClick / 3);
    view->horizontalScrollBar()->setSingleStep(ScrollPageApp::pixelsPerClick / 3);
    // The filter installed last runs first, so this one sees the wheel before the scroll area
    // does.
    if (late)
        view->viewport()->installEventFilter(new LateScrolling(*view->verticalScrollBar(), view));
    layout->addWidget(pictureLabel(parts.header));
    layout->addWidget(view, 1);
    layout->addWidget(pictureLabel(parts.footer));
    window.setGeometry(x, y, width, height);
    window.show();
    serveShownWindow(*window.windowHandle());
}

// Runs before main: in the page process, main never starts.
const bool pageProcessChecked = [] {
    if (const char* description = std::getenv(pageModeVariable))
        runPageProcess(description);
    return true;
}();

} // namespace

std::unique_ptr<ScrollPageApp> ScrollPageApp::open(Direction direction, const QRect& geometry)
{
    return start(direction == Direction::horizontal ? 'h' : 'v', geometry);
}

std::unique_ptr<ScrollPageApp> ScrollPageApp::openNumberedRows(const QRect& geometry, Repaint repaint)
{
    return start(repaint == Repaint::late ? 'l' : 'n', geometry);
}

std::unique_ptr<ScrollPageApp> ScrollPageApp::start(char mode, const QRect& geometry)
{
    (void)pageProcessChecked;
    const std::string description = std::string(1, mode) + " "
        + std::to_string(geometry.x()) + " " + std::to_string(geometry.y()) + " " + std::to_string(geometry.width())
        + " " + std::to_string(geometry.height());
    auto process = SelfProcess::start(pageModeVariable, description, std::chrono::seconds(30));
    if (!process)
        return nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    // A first line without four numbers counts as a failed start.
    if (std::sscanf(process->firstLine().c_str(), "%d %d %d %d", &x, &y, &width, &height) != 4)
        return nullptr;
    std::unique_ptr<ScrollPageApp> app(new ScrollPageApp(std::move(*process)));
    app->m_area = QRect(x, y, width, height);
    return app;
}

QImage ScrollPageApp::wholePage(Direction direction, QSize area)
{
    // For an area of 800 × 600 the vertical page is made 600 wide, then turned to be 600 high.
    if (direction == Direction::horizontal)
        return transposed(wholePage(Direction::vertical, area.transposed()));
    const Parts parts = verticalParts(area.width());
    QImage whole(area.width(), parts.header.height() + parts.page.height() + parts.footer.height(), QImage::Format_RGB32);
    QPainter painter(&whole);
    painter.drawImage(0, 0, parts.header);
    painter.drawImage(0, parts.header.height(), parts.page);
    painter.drawImage(0, parts.header.height() + parts.page.height(), parts.footer);
    return whole;
}

ImageDifference difference(const QImage& actual, const QImage& expected)
{
    // A different size or an empty expectation counts as wholly different, and keeps the division
    // below from meeting a zero.
    if (actual.size() != expected.size() || expected.isNull())
        return {1, QRect(QPoint(0, 0), actual.size())};
    // Applied to each channel by itself: 200 against 208 is the same, 200 against 209 is not.
    constexpr int tolerance = 8;
    // One 32-bit format for both lets the scan lines be read as QRgb.
    const QImage a = actual.convertToFormat(QImage::Format_RGB32);
    const QImage b = expected.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    QRect bounds;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const bool same = std::abs(qRed(p[x]) - qRed(q[x])) <= tolerance
                && std::abs(qGreen(p[x]) - qGreen(q[x])) <= tolerance && std::abs(qBlue(p[x]) - qBlue(q[x])) <= tolerance;
            if (!same) {
                ++differing;
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    // The share of differing pixels, such as 50 of 100 × 100 giving 0.005, with the smallest
    // rectangle around them.
    return {double(differing) / (double(a.width()) * a.height()), bounds};
}

} // namespace pelmot::test
