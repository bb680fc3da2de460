#pragma once

#include "CaptureKit/CaptureError.h"
#include "CaptureKit/ScrollStitcher.h"
#include "Platform/Geometry.h"
#include "Quillmark/Selection/Backdrop.h"
#include "Quillmark/Selection/ScrollingCaptureDisplay.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace pelmot {

class HotKeyCenter;

// What a scrolling capture reaches outside itself for. `current()` is the running desktop's; a
// test hands in its own frames, pointer and scrolling.
struct ScrollingCaptureEnvironment {
    // A picture of the rectangle (y-down points) without the pointer and without any of this
    // application's windows.
    std::function<QCoro::Task<std::expected<QImage, CaptureError>>(Rect quartzRect)> capture;
    // Where the pointer is, in window-system space.
    std::function<Point()> pointer;
    // One synthetic scroll of `delta` points over `quartzPoint`; negative goes towards the end.
    std::function<void(Point quartzPoint, int delta, bool horizontal)> scroll;
    std::function<void(const QString& message, const QString& symbol)> toast;
    // Where Esc and Return are registered while the capture runs; none leaves only the bar.
    HotKeyCenter* hotKeys = nullptr;
    std::function<std::unique_ptr<ScrollingCaptureDisplay>(Rect area, ScrollingCaptureDisplay::Actions)> makeDisplay;
    // The height of the first screen, which the y-down conversion turns on (0 without screens).
    std::function<double()> primaryHeight;
    // How long the capture waits between frames when the user scrolls, and when it scrolls.
    std::chrono::milliseconds byHandInterval{120};
    std::chrono::milliseconds autoScrollInterval{350};
    // How long a page may take to show an auto-scroll step: an application busy for a moment
    // answers late, so the page counts as ended only when a step has changed nothing for this long.
    std::chrono::milliseconds pageAnswerTime{2500};
    // The screens' pictures, taken before the capture's windows show, that the dim darkens in
    // place of the live screens; none while a compositing manager blends the dim over them. Unset:
    // none.
    std::function<QCoro::Task<std::vector<Backdrop>>()> frozenScreens;

    // `shown`: the pictures a selection has just shown in place of the screens, if any.
    static ScrollingCaptureEnvironment current(std::vector<Backdrop> shown = {});
};

// One scrolling capture of a fixed rectangle: while the page inside it scrolls, by the user's hand
// or by synthetic wheel turns, it captures the rectangle again and again and stitches the frames
// into one tall or wide image. Main thread; serves one capture and is never restarted.
class ScrollingCaptureSession : public QObject {
    Q_OBJECT
public:
    static constexpr int maxLength = ScrollStitcher::longestCapture;

    // On the running desktop. Shows nothing until `run()`.
    explicit ScrollingCaptureSession(Rect area, QObject* parent = nullptr);
    ScrollingCaptureSession(Rect area, ScrollingCaptureEnvironment environment, QObject* parent = nullptr);
    ~ScrollingCaptureSession() override;

    Rect area() const { return m_area; }
    // The stitched image, or nothing when the user cancelled, nothing was stitched or the screen
    // could not be captured (see `failure()`). Called once.
    QCoro::Task<std::optional<QImage>> run();
    // Why the capture ended without an image: the screen could not be captured, frame after frame.
    const std::optional<CaptureError>& failure() const { return m_failure; }
    // Pixel rows of a frame per point of the area's height, as last captured; the image's own
    // pixels per point, whichever way it grew.
    double pixelScale() const { return m_pixelScale; }

    // The display's actions, also reached through the hot keys.
    void finish(bool cancelled);
    void startAutoScroll(bool horizontal);

signals:
    // `finish` has run; the result is ready for `run()`.
    void finished();
    // Every frame taken so far has been through the stitchers.
    void caughtUp();

private:
    struct Stitched {
        ScrollStitcher::AddResult vertical;
        ScrollStitcher::AddResult horizontal;
    };

    void start();
    void registerKeys();
    static QCoro::Task<> loop(QPointer<ScrollingCaptureSession> self, Rect quartz);
    // Frames wait here for the stitchers, so that a slow stitch never holds up the next frame: a
    // frame not taken is a part of the page that scrolled by unseen.
    void queue(QImage frame);
    static QCoro::Task<> stitchQueued(QPointer<ScrollingCaptureSession> self);
    // Hands the frame to the stitchers off the main thread; the results come back here.
    QCoro::Task<> add(QImage frame);
    void take(const Stitched& results);
    void handle(ScrollStitcher::AddResult result, ScrollStitcher& stitcher);
    void grabFailed(const CaptureError& error);
    // Whether the last auto-scroll step has yet to show on the page; no further step is posted
    // until it has, so that a page that was busy does not take several steps at once.
    bool awaitingPage() const { return m_unansweredFrames > 0; }
    std::chrono::milliseconds autoScrollWait() const;
    void lock(ScrollStitcher& stitcher);
    // The scroll the next auto-scroll step asks for, in points: positive goes on towards the end
    // of the page, negative goes back after a miss.
    int autoScrollStep(bool horizontal);
    void postAutoScroll(const Rect& quartz);
    bool isAutoScrolling() const { return m_autoScrolling.has_value(); }
    void updatePausedHint(bool pointerInside);
    // The second half of `finish`, once no frame is being stitched.
    void complete();

    Rect m_area;
    ScrollingCaptureEnvironment m_environment;
    std::unique_ptr<ScrollingCaptureDisplay> m_display;
    ScrollStitcher m_vertical{ScrollStitcher::Direction::vertical, maxLength};
    ScrollStitcher m_horizontal{ScrollStitcher::Direction::horizontal, maxLength};
    ScrollStitcher* m_locked = nullptr;
    // Nothing: the user scrolls. Otherwise the session scrolls, sideways when true.
    std::optional<bool> m_autoScrolling;
    bool m_running = false;
    bool m_cancelled = false;
    bool m_completed = false;
    QFuture<Stitched> m_stitching;
    std::deque<QImage> m_queued;
    qsizetype m_queuedBytes = 0;
    // A frame is being stitched, or frames wait for it.
    bool m_stitchingQueue = false;
    std::optional<QImage> m_result;
    int m_stillFrames = 0;
    // Since the last auto-scroll step was posted, and the unchanged frames seen since.
    QElapsedTimer m_sinceScroll;
    int m_unansweredFrames = 0;
    // The last frame did not show the place of the last appended one.
    bool m_elsewhere = false;
    int m_failedGrabs = 0;
    std::optional<CaptureError> m_failure;
    bool m_recovering = false;
    int m_missesSinceAppend = 0;
    double m_pixelScale = 1.0;
    bool m_stoppedEarly = false;
    // The pills or the paused hint have just left the area, which the page has yet to repaint.
    bool m_uncovered = false;
    // Frames taken and the time spent capturing and stitching them, for the log.
    int m_frames = 0;
    std::chrono::nanoseconds m_frameTime{0};
};

} // namespace pelmot
