/*
 * Connects a scrolling capture session to a page that exists only in memory. The session's scroll
 * callback moves the page's position, its capture callback renders the next frame from there, and
 * its display calls end up in a shared log. The callbacks hold a plain pointer to the page, so the
 * page must outlive the environment it hands out, while the log is shared and outlives the
 * display.
 */
#include "support/ScrollingCaptureFakes.h"

#include "support/ScrollPages.h"
#include "support/TestEnvironment.h"

#include <algorithm>
#include <utility>

namespace pelmot::test {

RecordingScrollingDisplay::RecordingScrollingDisplay(std::shared_ptr<ScrollingDisplayLog> log, Actions actions)
    : m_log(std::move(log))
{
    m_log->actions = std::move(actions);
}

// Called first by the methods that alter the display. close() does not call it, so closing twice
// is not counted as a late change.
void RecordingScrollingDisplay::changed()
{
    if (m_log->closed)
        ++m_log->changesAfterClose;
}

void RecordingScrollingDisplay::present(const std::vector<Backdrop>&)
{
    changed();
    m_log->presented = true;
}

void RecordingScrollingDisplay::setWarning(std::optional<QString> warning)
{
    changed();
    m_log->warning = warning;
    m_log->warnings.append(std::move(warning));
}

void RecordingScrollingDisplay::showPreview(const QImage& image)
{
    changed();
    m_log->preview = image;
    ++m_log->previews;
}

void RecordingScrollingDisplay::setAutoScrolling(bool horizontal)
{
    changed();
    m_log->autoScrolling = horizontal;
}

void RecordingScrollingDisplay::hidePills()
{
    changed();
    m_log->pillsHidden = true;
}

void RecordingScrollingDisplay::setPausedHintVisible(bool visible)
{
    changed();
    m_log->pausedHintVisible = visible;
}

void RecordingScrollingDisplay::close() { m_log->closed = true; }

// A QCoro task starts running at once and goes on after its Task object is dropped, as the
// constructor does. It writes into this object and uses the session, so both must live until it
// ends. The result is stored before m_done, so a finished run has its answer in place.
QCoro::Task<> RunningScrollingCapture::start(ScrollingCaptureSession& session)
{
    auto running = session.run();
    m_result = co_await running;
    m_done = true;
}

bool RunningScrollingCapture::waitDone()
{
    return waitUntil([this] { return m_done; }, std::chrono::minutes(2));
}

FakeScrollingPage::FakeScrollingPage(Layout layout)
    : m_layout(layout)
    , m_page(makeScrollPage(layout.pageLines, layout.lineLength))
{
    pointer = outside();
}

// Converts frame pixels to points: 240 frame lines at scale 2 make 120 points along the scrolling
// direction.
Rect FakeScrollingPage::area() const
{
    const double along = m_layout.frameLines / m_layout.scale;
    const double across = m_layout.lineLength / m_layout.scale;
    return m_layout.horizontal ? Rect(100, 200, along, across) : Rect(100, 200, across, along);
}

Point FakeScrollingPage::inside() const { return Point{area().midX(), area().midY()}; }

Point FakeScrollingPage::outside() const { return Point{area().maxX() + 50, area().maxY() + 50}; }

QImage FakeScrollingPage::wholePage() const { return m_layout.horizontal ? transposed(m_page) : m_page; }

// Adds to the unanswered lines and applies their sum only when the page is not busy. Two scrolls
// of 60 sent while it is busy become one move of 120 at the next call after that; whatever passes
// either end of the page is dropped.
void FakeScrollingPage::moveBy(double lines)
{
    m_unanswered += lines;
    if (isBusy())
        return;
    position = std::clamp(position + std::exchange(m_unanswered, 0.0), 0.0, lastPosition());
}

QImage FakeScrollingPage::frame()
{
    ++captures;
    // A page that answers again takes the scrolls it was sent meanwhile.
    moveBy(0);
    const QImage shown = scrollFrame(m_page, m_layout.header, m_layout.footer, m_layout.frameLines, position);
    // Drift is added after rendering, so the first capture still shows the starting position.
    position = std::clamp(position + driftPerFrame, 0.0, lastPosition());
    return m_layout.horizontal ? transposed(shown) : shown;
}

ScrollingCaptureEnvironment FakeScrollingPage::environment()
{
    ScrollingCaptureEnvironment environment;
    // Answers at once, so the coroutine never outlives this call's lambda.
    environment.capture = [this](Rect) -> QCoro::Task<std::expected<QImage, CaptureError>> {
        // The counter rises only in frame(), so with a limit of 3 three captures succeed and the
        // later ones fail; a limit of 0 fails from the first.
        if (framesBeforeGrabsFail >= 0 && captures >= framesBeforeGrabsFail)
            co_return std::unexpected(CaptureError(QStringLiteral("The screen could not be captured.")));
        co_return frame();
    };
    environment.pointer = [this] { return pointer; };
    environment.scroll = [this](Point, int delta, bool) {
        scrolls.append(delta);
        // The scroll is counted before this test, so the first one is number 1 and the default 0
        // never matches. The timer starts before moveBy, which therefore holds back this very
        // scroll too.
        if (scrolls.size() == busyAtScroll)
            m_busy.start();
        // A negative delta moves towards the end of the page: -30 at scale 2 and factor 1 advances
        // it 60 lines.
        moveBy(-delta * m_layout.scale * scrollFactor);
    };
    environment.toast = [this](const QString& message, const QString&) { toasts.append(message); };
    environment.makeDisplay = [log = display](Rect, ScrollingCaptureDisplay::Actions actions) {
        return std::make_unique<RecordingScrollingDisplay>(log, std::move(actions));
    };
    environment.primaryHeight = [] { return 1080.0; };
    environment.byHandInterval = std::chrono::milliseconds(1);
    environment.autoScrollInterval = std::chrono::milliseconds(1);
    environment.pageAnswerTime = std::chrono::milliseconds(40);
    return environment;
}

} // namespace pelmot::test
