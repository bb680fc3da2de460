/*
 * Turns a rectangle or a window id into a picture, or into an error with text for the user. An
 * area capture checks that the grabber is available, plans display and pixels, has the
 * application's panels put aside, lists the own windows to leave out, and then grabs on the thread
 * pool while the coroutine waits. A window capture skips the planning and the panels and may add a
 * shadow on the pool thread. Failures from the grabber pass through one translation before they
 * reach the caller.
 */
#include "CaptureKit/Screenshotter.h"

#include "CaptureKit/ImageProcessing.h"
#include "CaptureKit/ScreenGeometry.h"
#include "Localization/L10n.h"
#include "Platform/CaptureTiming.h"
#include "Platform/Logging.h"
#include "Platform/NativePixels.h"
#include "Platform/ScreenGrabber.h"
#include "Platform/Screens.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>

namespace pelmot::Screenshotter {

namespace {

using platform::CaptureFailure;

CaptureError permissionError()
{
    return CaptureError(L("Screen Recording permission is needed: Pelmot captures the screen only in an X11 session. "
                          "Log out and choose an X11 (Xorg) session, then try again."),
                        CaptureError::Kind::screenCaptureNotPermitted);
}

CaptureError notOnAnyDisplay() { return CaptureError(L("The selected area isn’t on any display.")); }

CaptureError toCaptureError(const CaptureFailure& failure)
{
    // For a missing server the detail goes to the log, because the text returned for it does not
    // carry it.
    switch (failure.reason) {
    case CaptureFailure::Reason::unavailable:
        qCWarning(lcCapture) << "no X server for the capture:" << failure.detail;
        return permissionError();
    case CaptureFailure::Reason::windowGone:
        return CaptureError(L("The window is no longer on screen."));
    case CaptureFailure::Reason::outside:
        return notOnAnyDisplay();
    case CaptureFailure::Reason::failed:
        break;
    }
    // The server's own account, passed on as the platform's error would be.
    return CaptureError(failure.detail);
}

// One slot, written by setPanelsAside and read by capture without a lock, so both belong on the
// main thread.
std::function<PanelsAside(const Rect&)>& panelsAside()
{
    static std::function<PanelsAside(const Rect&)> putAside;
    return putAside;
}

std::vector<uint32_t> windowsToLeaveOut(const std::vector<uint32_t>& included)
{
    // Ids in included that are not among the own windows have no effect; an empty list keeps the
    // result complete.
    std::vector<uint32_t> own = platform::ScreenGrabber::system().ownTopLevelWindows();
    std::erase_if(own, [&](uint32_t id) { return std::find(included.begin(), included.end(), id) != included.end(); });
    return own;
}

} // namespace

void setPanelsAside(std::function<PanelsAside(const Rect& area)> putAside) { panelsAside() = std::move(putAside); }

std::vector<Display> currentDisplays()
{
    std::vector<Display> displays;
    const double pivot = platform::Screens::primaryHeight();
    for (const platform::Screen& screen : platform::Screens::all())
        displays.push_back({ScreenGeometry::quartzRect(screen.frame, pivot), screen.backingScaleFactor});
    return displays;
}

std::expected<AreaPlan, CaptureError> planArea(const Rect& quartzRect, const std::vector<Display>& displays)
{
    std::vector<Rect> frames;
    for (const Display& display : displays)
        frames.push_back(display.frame);
    // frames has the order of displays, so the index found is valid for both.
    const auto best = ScreenGeometry::bestMatch(quartzRect, frames);
    if (!best)
        return std::unexpected(notOnAnyDisplay());
    const Display& display = displays[*best];
    const Rect frame = display.frame.standardized();
    // Moves the rectangle into the display's own points: on a display starting at x 1440, x 1500
    // becomes 60. Snapping then counts pixels from the display's corner and clips to a frame
    // starting at 0, 0.
    const Rect local = quartzRect.offsetBy(-frame.minX(), -frame.minY());
    const auto snapped =
        ScreenGeometry::snapped(local, display.scale, Rect(0, 0, frame.width(), frame.height()));
    if (!snapped)
        return std::unexpected(CaptureError(L("The selected area is empty.")));
    const QRect pixels = platform::ScreenScaling{QPointF(frame.minX(), frame.minY()), display.scale}.localToNative(
        QRectF(snapped->minX(), snapped->minY(), snapped->width(), snapped->height()));
    return AreaPlan{
        .display = *best,
        .snappedLocal = *snapped,
        .pixelX = pixels.x(),
        .pixelY = pixels.y(),
        .pixelWidth = pixels.width(),
        .pixelHeight = pixels.height(),
    };
}

// The rectangle and the id list are taken by value because a coroutine keeps its own copies of
// such parameters, whereas references could dangle once it suspends.
QCoro::Task<std::expected<QImage, CaptureError>> capture(Rect quartzRect, bool showsCursor,
                                                         std::vector<uint32_t> includedWindowIDs)
{
    platform::ScreenGrabber& grabber = platform::ScreenGrabber::system();
    if (!grabber.isAvailable())
        co_return std::unexpected(permissionError());
    // Planned before the panels are put aside, so a rectangle on no display fails without hiding
    // anything.
    const auto plan = planArea(quartzRect, currentDisplays());
    if (!plan)
        co_return std::unexpected(plan.error());
    const QRect area(plan->pixelX, plan->pixelY, plan->pixelWidth, plan->pixelHeight);
    // The callback expects y up, so the requested rectangle, not the snapped one, is flipped back
    // for it.
    const Rect globalArea = ScreenGeometry::appKitRect(quartzRect, platform::Screens::primaryHeight());
    // Held until the picture is back.
    const PanelsAside aside = panelsAside() ? panelsAside()(globalArea) : PanelsAside{};
    const std::vector<uint32_t> leaveOut = windowsToLeaveOut(includedWindowIDs);
    platform::CaptureTiming::step("area planned, own windows listed");

    // Named, not a temporary inside co_await: g++ 12 destroys such temporaries twice.
    QFuture<std::expected<QImage, CaptureFailure>> grab =
        QtConcurrent::run([&grabber, area, showsCursor, leaveOut, settle = aside.hidAny] {
        platform::CaptureTiming::step("grab thread starts");
        auto image = grabber.grabArea(area, showsCursor, leaveOut, settle);
        platform::CaptureTiming::step("screen grabbed");
        return image;
    });
    auto grabbed = co_await grab;
    platform::CaptureTiming::step("grab back on the main thread");
    if (!grabbed)
        co_return std::unexpected(toCaptureError(grabbed.error()));
    co_return std::move(*grabbed);
}

void prepare()
{
    // Without a server this returns before the connection below is made, so screen changes are
    // then not followed. The static makes the connection once, even though its handler calls
    // prepare again.
    platform::ScreenGrabber& grabber = platform::ScreenGrabber::system();
    if (!grabber.isAvailable())
        return;
    (void)QtConcurrent::run([&grabber] { grabber.prepare(); });
    // A new or larger screen needs a larger buffer, made as soon as it appears rather than by the
    // next capture.
    static const QMetaObject::Connection following =
        QObject::connect(&platform::Screens::instance(), &platform::Screens::changed, [] { prepare(); });
}

QCoro::Task<std::expected<QImage, CaptureError>> captureWindow(uint32_t windowID, bool shadow, double scale)
{
    platform::ScreenGrabber& grabber = platform::ScreenGrabber::system();
    if (!grabber.isAvailable())
        co_return std::unexpected(permissionError());
    // No exceptions are made here: the whole list of own windows goes to the grabber.
    const std::vector<uint32_t> leaveOut = windowsToLeaveOut({});
    QFuture<std::expected<QImage, CaptureFailure>> grab =
        QtConcurrent::run([&grabber, windowID, leaveOut, shadow, scale]() -> std::expected<QImage, CaptureFailure> {
            // A failed grab returns early, so the shadow is drawn only on an image that exists.
            // Both steps run here to keep the pixel work off the calling thread.
            auto image = grabber.grabWindow(windowID, leaveOut);
            if (!image || !shadow)
                return image;
            // Without the memory for the margin the window goes out as it is, like a capture
            // without its shadow.
            return ImageProcessing::withShadow(*image, scale).value_or(std::move(*image));
        });
    auto grabbed = co_await grab;
    if (!grabbed)
        co_return std::unexpected(toCaptureError(grabbed.error()));
    co_return std::move(*grabbed);
}

} // namespace pelmot::Screenshotter
