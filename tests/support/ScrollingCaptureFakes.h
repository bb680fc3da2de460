#pragma once

#include "Quillmark/Selection/ScrollingCaptureSession.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// Stand-ins around a scrolling capture: a display that records what the session asks it to show,
// and a page that scrolls behind the area without a display server.
namespace pelmot::test {

// What the session showed, kept after the display itself is gone.
struct ScrollingDisplayLog {
    bool presented = false;
    bool closed = false;
    bool pillsHidden = false;
    std::optional<bool> autoScrolling;
    bool pausedHintVisible = false;
    std::optional<QString> warning;
    QList<std::optional<QString>> warnings;
    QImage preview;
    int previews = 0;
    // Anything shown, hidden or changed after `close()`.
    int changesAfterClose = 0;
    ScrollingCaptureDisplay::Actions actions;
};

class RecordingScrollingDisplay final : public ScrollingCaptureDisplay {
public:
    RecordingScrollingDisplay(std::shared_ptr<ScrollingDisplayLog> log, Actions actions);

    void present(const std::vector<Backdrop>& frozen) override;
    void setWarning(std::optional<QString> warning) override;
    void showPreview(const QImage& image) override;
    void setAutoScrolling(bool horizontal) override;
    void hidePills() override;
    bool isPausedHintVisible() const override { return m_log->pausedHintVisible; }
    void setPausedHintVisible(bool visible) override;
    void close() override;

private:
    void changed();
    std::shared_ptr<ScrollingDisplayLog> m_log;
};

// A session's `run()` going on in the background, and its answer once it has one.
class RunningScrollingCapture {
public:
    explicit RunningScrollingCapture(ScrollingCaptureSession& session) { start(session); }
    bool isDone() const { return m_done; }
    const std::optional<QImage>& result() const { return m_result; }
    // Runs the event loop until the session has answered.
    bool waitDone();

private:
    QCoro::Task<> start(ScrollingCaptureSession& session);
    std::optional<QImage> m_result;
    bool m_done = false;
};

// A generated page seen through a fixed area. Each capture shows it at `position` (lines past
// its start, in frame pixels), with its first `header` and last `footer` lines standing still; a
// synthetic scroll moves it by the delta times the scale times `scrollFactor`, within the page.
// Sideways, every frame is turned on its side. Captures of the user's own scrolling add
// `driftPerFrame` after each frame. A page can stop answering for a while, as an application
// whose process is stopped: it shows what it showed, and the scrolls sent meanwhile arrive when
// it answers again. A failing screen makes every capture after a number of frames fail.
class FakeScrollingPage {
public:
    struct Layout {
        int pageLines = 2000;
        int lineLength = 160;
        int header = 20;
        int footer = 16;
        int frameLines = 240;
        double scale = 1;
        bool horizontal = false;
    };

    explicit FakeScrollingPage(Layout layout);

    // Capture, pointer, scrolling and display of this page; toasts are recorded; quick intervals.
    ScrollingCaptureEnvironment environment();
    // The area in window-system points.
    Rect area() const;
    Point inside() const;
    Point outside() const;
    // The whole page in the capture's direction: what a perfect stitch gives.
    QImage wholePage() const;
    // The position that shows the end of the page.
    double lastPosition() const { return m_page.height() - m_layout.frameLines; }

    const Layout& layout() const { return m_layout; }
    std::shared_ptr<ScrollingDisplayLog> display = std::make_shared<ScrollingDisplayLog>();
    double position = 0;
    double scrollFactor = 1;
    double driftPerFrame = 0;
    Point pointer;
    int captures = 0;
    QList<int> scrolls;
    QStringList toasts;
    // The page stops answering when it is sent scroll number `busyAtScroll` (counted from 1),
    // for `busyFor`.
    int busyAtScroll = 0;
    std::chrono::milliseconds busyFor{0};
    // Captures after this many fail; none when negative.
    int framesBeforeGrabsFail = -1;

private:
    QImage frame();
    bool isBusy() const { return m_busy.isValid() && m_busy.elapsed() < busyFor.count(); }
    void moveBy(double lines);

    Layout m_layout;
    QImage m_page;
    QElapsedTimer m_busy;
    double m_unanswered = 0;
};

} // namespace pelmot::test
