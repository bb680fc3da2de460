#include "Quillmark/Selection/ScrollingCaptureSession.h"

#include "CaptureKit/ScreenGeometry.h"
#include "CaptureKit/Screenshotter.h"
#include "Localization/L10n.h"
#include "Platform/CoordinateSpace.h"
#include "Platform/DesktopCompositing.h"
#include "Platform/Logging.h"
#include "Platform/PreciseSleep.h"
#include "Platform/Screens.h"
#include "Platform/SyntheticScroll.h"
#include "Quillmark/Selection/ScrollingCaptureWindows.h"
#include "Quillmark/Shared/HotKeyCenter.h"
#include "Quillmark/Shared/Toast.h"
#include "Quillmark/Shared/VirtualKeys.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCursor>
#include <QElapsedTimer>
#include <QPointer>
#include <QtConcurrent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace pelmot {

namespace {

// While more than this waits for the stitchers, no further frame is taken.
constexpr qsizetype queuedBytesBudget = qsizetype(256) << 20;
// Failed grabs in a row after which the screen counts as out of reach.
constexpr int failedGrabsToGiveUp = 5;
// Unanswered steps wait ever longer for the page, up to this many doublings of the interval.
constexpr int longestWaitDoublings = 4;
// Misses after which auto-scrolling gives up on lining the page up.
constexpr int missesToGiveUp = 3;
// Of the visible length, how far one auto-scroll step goes: enough overlap for the next frame
// to be lined up with the last.
constexpr double stepShare = 0.6;
// Below this many visible points between the static bands, steps stay small.
constexpr double shortestVisible = 40;
constexpr double smallStep = 24;

// Frame outcomes by name, for the log.
constexpr const char* outcomeNames[] = {"appended", "first", "unchanged", "scrolled backward", "no match", "reached the limit"};

const char* outcomeName(ScrollStitcher::AddResult::Kind kind) { return outcomeNames[int(kind)]; }

// What the dim shows around the area where no compositing manager lets the live screen show
// through it. The pictures a selection has just shown in place of the screens come first: a
// picture taken now could still hold what its closing overlay left on the screen, where the windows
// below have yet to paint themselves again.
QCoro::Task<std::vector<Backdrop>> picturesToDim(std::vector<Backdrop> shown)
{
    if (!shown.empty() && !platform::DesktopCompositing::isActive())
        co_return shown;
    auto capture = Backdrop::captureWithoutCompositor();
    co_return co_await std::move(capture);
}

} // namespace

ScrollingCaptureEnvironment ScrollingCaptureEnvironment::current(std::vector<Backdrop> shown)
{
    ScrollingCaptureEnvironment environment;
    environment.capture = [](Rect quartzRect) { return Screenshotter::capture(quartzRect, false, {}); };
    environment.pointer = [] { return fromQtPoint(QCursor::pos(), platform::Screens::primaryHeight()); };
    environment.scroll = [](Point quartzPoint, int delta, bool horizontal) {
        platform::SyntheticScroll::system().scroll(QPointF(quartzPoint.x, quartzPoint.y), delta, horizontal);
    };
    environment.toast = [](const QString& message, const QString& symbol) { Toast::show(message, symbol); };
    environment.hotKeys = &HotKeyCenter::shared();
    environment.makeDisplay = [](Rect area, ScrollingCaptureDisplay::Actions actions) {
        return std::make_unique<ScrollingCaptureWindows>(area, std::move(actions));
    };
    environment.primaryHeight = [] { return platform::Screens::primaryHeight(); };
    environment.frozenScreens = [shown = std::move(shown)] { return picturesToDim(shown); };
    return environment;
}

ScrollingCaptureSession::ScrollingCaptureSession(Rect area, QObject* parent)
    : ScrollingCaptureSession(area, ScrollingCaptureEnvironment::current(), parent)
{
}

ScrollingCaptureSession::ScrollingCaptureSession(Rect area, ScrollingCaptureEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_area(area)
    , m_environment(std::move(environment))
{
    QPointer<ScrollingCaptureSession> self(this);
    ScrollingCaptureDisplay::Actions actions{
        .done = [self] { if (self) self->finish(false); },
        .cancel = [self] { if (self) self->finish(true); },
        .autoScroll = [self](bool horizontal) { if (self) self->startAutoScroll(horizontal); },
    };
    m_display = m_environment.makeDisplay(area, std::move(actions));
}

ScrollingCaptureSession::~ScrollingCaptureSession()
{
    // The stitchers belong to this object; a frame still being stitched must be done with them.
    m_stitching.waitForFinished();
    if (m_running) {
        if (m_environment.hotKeys)
            m_environment.hotKeys->unregisterAll(HotKeyCenter::Group::overlay);
        m_display->close();
    }
}

QCoro::Task<std::optional<QImage>> ScrollingCaptureSession::run()
{
    std::vector<Backdrop> frozen;
    if (m_environment.frozenScreens) {
        auto taking = m_environment.frozenScreens();
        frozen = co_await taking;
    }
    m_running = true;
    qCInfo(lcCapture, "scrolling capture of %gx%g points starts", m_area.width(), m_area.height());
    m_display->present(frozen);
    start();
    registerKeys();
    if (!m_completed) {
        auto finishing = qCoro(this, &ScrollingCaptureSession::finished);
        co_await finishing;
    }
    co_return std::optional<QImage>(m_result);
}

void ScrollingCaptureSession::start()
{
    const Rect quartz = ScreenGeometry::quartzRect(m_area, m_environment.primaryHeight());
    loop(QPointer<ScrollingCaptureSession>(this), quartz);
}

void ScrollingCaptureSession::registerKeys()
{
    HotKeyCenter* keys = m_environment.hotKeys;
    if (!keys)
        return;
    QPointer<ScrollingCaptureSession> self(this);
    keys->registerHotKey(VirtualKey::escape, 0, HotKeyCenter::Group::overlay, [self] {
        if (self)
            self->finish(true);
    });
    keys->registerHotKey(VirtualKey::returnKey, 0, HotKeyCenter::Group::overlay, [self] {
        if (self)
            self->finish(false);
    });
}

// Holds the session weakly: between passes it may finish, or its owner may let it go.
QCoro::Task<> ScrollingCaptureSession::loop(QPointer<ScrollingCaptureSession> self, Rect quartz)
{
    for (;;) {
        if (!self || !self->m_running)
            co_return;
        const bool inside = self->m_area.contains(self->m_environment.pointer());
        // The page as it stood when the capture began is where the picture starts, wherever the
        // pointer is: the first frame is taken before anything else, the paused hint included,
        // comes into the area, and before the user's first turn of the wheel.
        const bool starting = self->m_frames == 0;
        if (!starting)
            self->updatePausedHint(inside);
        // The page under a window of ours that has just left the area needs a moment to paint
        // itself again: this pass neither captures nor scrolls.
        if (std::exchange(self->m_uncovered, false)) {
            auto sleeping = platform::sleepPrecisely(self->m_environment.byHandInterval);
            co_await sleeping;
            continue;
        }
        bool grabbed = true;
        if (starting || inside || self->isAutoScrolling()) {
            QElapsedTimer timer;
            timer.start();
            // Tasks are named, not temporaries inside co_await: g++ 12 destroys those twice.
            auto capturing = self->m_environment.capture(quartz);
            auto frame = co_await capturing;
            // A frame that arrives after the end is dropped: nothing of the session shows again.
            if (!self || !self->m_running)
                co_return;
            if (!frame) {
                self->grabFailed(frame.error());
                if (!self->m_running)
                    co_return;
                grabbed = false;
            } else {
                self->m_failedGrabs = 0;
                self->m_frameTime += std::chrono::nanoseconds(timer.nsecsElapsed());
                self->queue(std::move(*frame));
                // An auto-scroll step needs the page's answer to the last one first; a hand
                // scrolls on regardless, so its frames are taken while earlier ones are stitched.
                while (self && self->m_running && self->m_stitchingQueue
                       && (self->isAutoScrolling() || self->m_queuedBytes > queuedBytesBudget)) {
                    auto catchingUp = qCoro(self.data(), &ScrollingCaptureSession::caughtUp);
                    co_await catchingUp;
                }
                if (!self || !self->m_running)
                    co_return;
            }
        }
        // Whether the page moved is unknown after a failed grab, so no step follows one.
        if (self->isAutoScrolling() && grabbed && !self->awaitingPage())
            self->postAutoScroll(quartz);
        const auto interval = self->isAutoScrolling() ? self->autoScrollWait() : self->m_environment.byHandInterval;
        auto sleeping = platform::sleepPrecisely(interval);
        co_await sleeping;
    }
}

void ScrollingCaptureSession::queue(QImage frame)
{
    ++m_frames;
    m_queuedBytes += frame.sizeInBytes();
    m_queued.push_back(std::move(frame));
    if (!std::exchange(m_stitchingQueue, true))
        stitchQueued(QPointer<ScrollingCaptureSession>(this));
}

// Frames taken before the end are stitched after it too: they hold what the user scrolled to.
QCoro::Task<> ScrollingCaptureSession::stitchQueued(QPointer<ScrollingCaptureSession> self)
{
    while (self && !self->m_queued.empty()) {
        QImage frame = std::move(self->m_queued.front());
        self->m_queued.pop_front();
        self->m_queuedBytes -= frame.sizeInBytes();
        QElapsedTimer timer;
        timer.start();
        auto adding = self->add(std::move(frame));
        co_await adding;
        if (!self)
            co_return;
        self->m_frameTime += std::chrono::nanoseconds(timer.nsecsElapsed());
    }
    if (!self)
        co_return;
    self->m_stitchingQueue = false;
    emit self->caughtUp();
    if (!self->m_running && !self->m_completed)
        self->complete();
}

QCoro::Task<> ScrollingCaptureSession::add(QImage frame)
{
    if (m_area.height() > 0)
        m_pixelScale = std::max(frame.height() / m_area.height(), 1.0);
    ScrollStitcher* locked = m_locked;
    ScrollStitcher* vertical = &m_vertical;
    ScrollStitcher* horizontal = &m_horizontal;
    m_stitching = QtConcurrent::run([locked, vertical, horizontal, frame = std::move(frame)] {
        Stitched results;
        if (locked == vertical || !locked)
            results.vertical = vertical->add(frame);
        if (locked == horizontal || !locked)
            results.horizontal = horizontal->add(frame);
        return results;
    });
    QPointer<ScrollingCaptureSession> self(this);
    // A copy: the member may be replaced or waited on while this waits.
    QFuture<Stitched> stitching = m_stitching;
    const Stitched results = co_await stitching;
    // The destructor waited for the stitch, so a session gone by now must not be touched.
    if (self && self->m_running)
        self->take(results);
}

void ScrollingCaptureSession::take(const Stitched& results)
{
    if (m_locked) {
        handle(m_locked == &m_vertical ? results.vertical : results.horizontal, *m_locked);
        return;
    }
    using Kind = ScrollStitcher::AddResult::Kind;
    if (results.vertical.kind == Kind::appended) {
        lock(m_vertical);
        handle(results.vertical, m_vertical);
    } else if (results.horizontal.kind == Kind::appended) {
        lock(m_horizontal);
        handle(results.horizontal, m_horizontal);
    } else {
        handle(results.vertical, m_vertical);
    }
}

void ScrollingCaptureSession::lock(ScrollStitcher& stitcher)
{
    m_locked = &stitcher;
    m_display->hidePills();
    m_uncovered = true;
}

void ScrollingCaptureSession::handle(ScrollStitcher::AddResult result, ScrollStitcher& stitcher)
{
    using Kind = ScrollStitcher::AddResult::Kind;
    qCDebug(lcCapture, "scrolling capture: frame %d %s", m_frames - int(m_queued.size()), outcomeName(result.kind));
    // Any change of the page answers the last step; "unchanged" compares with the last appended
    // frame, so after a frame that was elsewhere it means the page came back there.
    const bool wasElsewhere = std::exchange(m_elsewhere, result.kind == Kind::scrolledBackward || result.kind == Kind::noMatch);
    if (result.kind != Kind::unchanged || wasElsewhere)
        m_unansweredFrames = 0;
    switch (result.kind) {
    case Kind::appended: {
        m_stillFrames = 0;
        m_missesSinceAppend = 0;
        m_display->setWarning(std::nullopt);
        qCDebug(lcCapture, "scrolling capture: %d lines stitched", stitcher.length());
        const QImage preview = stitcher.preview();
        if (!preview.isNull())
            m_display->showPreview(preview);
        break;
    }
    case Kind::first:
        m_stillFrames = 0;
        m_missesSinceAppend = 0;
        m_display->setWarning(std::nullopt);
        break;
    case Kind::unchanged:
        ++m_stillFrames;
        if (!isAutoScrolling() || !m_sinceScroll.isValid() || wasElsewhere)
            break;
        ++m_unansweredFrames;
        // The page's end is where a step changes nothing even after the application had time to
        // answer it; a page that was only busy moves on in the meantime.
        if (m_sinceScroll.elapsed() >= m_environment.pageAnswerTime.count()) {
            qCInfo(lcCapture, "scrolling capture: stopped at the page's end, unchanged %lld ms after the last step",
                   m_sinceScroll.elapsed());
            finish(false);
        }
        break;
    case Kind::scrolledBackward:
        m_display->setWarning(L("Scroll back down to continue"));
        break;
    case Kind::noMatch:
        // Also before any append: the page may already have gone past what the first frame shows,
        // and the rows in between would be missing from the picture without a word. Only a first
        // frame that could not be read, which leaves the stitcher empty, is no scrolling at all.
        if (stitcher.length() > 0)
            m_display->setWarning(L("Scrolling too fast"));
        ++m_missesSinceAppend;
        if (!isAutoScrolling())
            break;
        if (std::max(stitcher.consecutiveMisses(), m_missesSinceAppend) >= missesToGiveUp) {
            m_stoppedEarly = true;
            finish(false);
        } else {
            m_recovering = true;
        }
        break;
    case Kind::reachedLimit:
        finish(false);
        break;
    }
}

void ScrollingCaptureSession::grabFailed(const CaptureError& error)
{
    ++m_failedGrabs;
    qCWarning(lcCapture, "scrolling capture: a frame could not be grabbed (%d in a row): %s", m_failedGrabs,
              qUtf8Printable(error.message));
    if (m_failedGrabs < failedGrabsToGiveUp)
        return;
    m_failure = error;
    finish(false);
}

void ScrollingCaptureSession::startAutoScroll(bool horizontal)
{
    if (!m_running || isAutoScrolling() || m_locked)
        return;
    // Frames taken by hand, a resting page among them, say nothing about the end of the page.
    m_stillFrames = 0;
    m_missesSinceAppend = 0;
    m_unansweredFrames = 0;
    m_recovering = false;
    m_sinceScroll.invalidate();
    lock(horizontal ? m_horizontal : m_vertical);
    m_autoScrolling = horizontal;
    m_display->setAutoScrolling(horizontal);
}

int ScrollingCaptureSession::autoScrollStep(bool horizontal)
{
    const double length = horizontal ? m_area.width() : m_area.height();
    double step = stepShare * length;
    if (m_locked) {
        if (const auto bands = m_locked->staticBands()) {
            const double visible = length - (bands->header + bands->footer) / m_pixelScale;
            step = visible > shortestVisible ? std::min(stepShare * visible, stepShare * length)
                                             : std::min(smallStep, stepShare * length);
        }
    }
    // An area too large for a wheel event still scrolls by the most one can carry.
    step = std::clamp(std::isfinite(step) ? step : 0.0, 0.0, double(INT_MAX));
    if (m_recovering) {
        m_recovering = false;
        return -int(std::trunc(step * 0.5));
    }
    return int(std::trunc(step));
}

void ScrollingCaptureSession::postAutoScroll(const Rect& quartz)
{
    const bool horizontal = *m_autoScrolling;
    const int delta = -autoScrollStep(horizontal);
    m_environment.scroll(Point{quartz.midX(), quartz.midY()}, delta, horizontal);
    m_sinceScroll.start();
}

std::chrono::milliseconds ScrollingCaptureSession::autoScrollWait() const
{
    const auto interval = m_environment.autoScrollInterval;
    if (!m_unansweredFrames)
        return interval;
    const auto grown = interval * (1 << std::min(m_unansweredFrames, longestWaitDoublings));
    const auto left = m_environment.pageAnswerTime - std::chrono::milliseconds(m_sinceScroll.elapsed());
    return std::min(grown, std::max(left, interval));
}

void ScrollingCaptureSession::updatePausedHint(bool pointerInside)
{
    const bool paused = !pointerInside && !isAutoScrolling();
    if (m_display->isPausedHintVisible() == paused)
        return;
    m_display->setPausedHintVisible(paused);
    m_uncovered = !paused;
}

void ScrollingCaptureSession::finish(bool cancelled)
{
    if (!m_running)
        return;
    m_running = false;
    m_cancelled = cancelled;
    if (cancelled) {
        m_queued.clear();
        m_queuedBytes = 0;
    }
    if (m_environment.hotKeys)
        m_environment.hotKeys->unregisterAll(HotKeyCenter::Group::overlay);
    m_display->close();
    // The loop stops at its next turn; frames still to be stitched finish the session when they are in.
    if (!m_stitchingQueue)
        complete();
}

void ScrollingCaptureSession::complete()
{
    m_completed = true;
    if (!m_cancelled && !m_failure) {
        ScrollStitcher& stitcher = m_locked ? *m_locked : m_vertical;
        QImage image = stitcher.image();
        if (!image.isNull())
            m_result = std::move(image);
        if (m_stoppedEarly && m_result)
            m_environment.toast(L("Couldn’t line up the rest of the page. Saved what was captured."),
                                QStringLiteral("exclamationmark.triangle"));
    }
    const double perFrame = m_frames ? std::chrono::duration<double, std::milli>(m_frameTime).count() / m_frames : 0;
    qCInfo(lcCapture, "scrolling capture ended: %s, %d frames, %.1f ms per frame, image %dx%d",
           m_cancelled ? "cancelled" : m_failure ? "failed" : "done", m_frames, perFrame, m_result ? m_result->width() : 0,
           m_result ? m_result->height() : 0);
    emit finished();
}

} // namespace pelmot
