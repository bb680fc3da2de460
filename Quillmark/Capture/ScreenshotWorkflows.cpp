/*
 * Runs the still captures as coroutines, from choosing what to capture to handing the image over.
 * Most selections grab the screens first, show the overlay on those pictures and pass its outcome
 * to handle(), which picks the capture; full-screen, previous-area and timer captures skip the
 * overlay and go straight to screenshot(). Images end in deliver(), which writes the file, runs
 * the after-capture actions and presents errors, while text goes to TextCapture and recordings to
 * the startRecording callback. The workflows share m_shutterPlayed, which holds only while
 * handle() runs, and the desktop icons controller, whose hiding is undone by whichever coroutine
 * did it.
 */
#include "Quillmark/Capture/ScreenshotWorkflows.h"

#include "CaptureKit/ImageProcessing.h"
#include "CaptureKit/ScreenGeometry.h"
#include "CaptureKit/Screenshotter.h"
#include "Platform/CaptureTiming.h"
#include "Platform/PreciseSleep.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Capture/CaptureSource.h"
#include "Quillmark/Capture/RememberedAreas.h"
#include "Quillmark/Capture/ScreenshotDelivery.h"
#include "Quillmark/Capture/SoundArming.h"
#include "Quillmark/Capture/TextCapture.h"
#include "Quillmark/Recording/RecordingFiles.h"
#include "Quillmark/Selection/DesktopIconsController.h"
#include "Quillmark/Selection/MouseTap.h"
#include "Quillmark/Selection/ScrollingCaptureSession.h"
#include "Quillmark/Shared/CaptureScreens.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "RecordingKit/ScreenRecorder.h"

#include <chrono>
#include <cmath>

namespace pelmot {

namespace {

using namespace std::chrono_literals;

// Long enough for the cover windows to be on screen before a capture sees it.
constexpr auto coverDelay = 80ms;
// Long enough for the countdown panel to have left the screen.
constexpr auto afterCountdownDelay = 150ms;

// Turns an empty list into nothing, so that screenshot() goes straight to a live capture instead
// of trying to crop from no pictures.
std::optional<std::vector<Backdrop>> frozenImages(const OverlayOptions& options)
{
    if (options.backdrops.empty())
        return std::nullopt;
    return options.backdrops;
}

} // namespace

ScreenshotWorkflows::ScreenshotWorkflows(Context context)
    : m_context(std::move(context))
{
}

QCoro::Task<> ScreenshotWorkflows::waitForCovers()
{
    // Both places that hide the icons wait here before grabbing; without the pause the picture
    // could still show the desktop as it was.
    co_await platform::sleepPrecisely(coverDelay);
}

QCoro::Task<> ScreenshotWorkflows::selectAndHandle(SelectionPurpose purpose, bool windowMode,
                                                   std::optional<Rect> initialArea)
{
    // A drag begun while the screens are pictured is the selection's, not the window's under it.
    auto pointer = MouseTap::holdPointer();
    // The screens are grabbed on a worker thread; the application in front is looked up meanwhile.
    auto grabbing = overlayOptions(initialArea);
    // Looked up before the selection opens, so the overlay cannot influence which application the
    // capture is attributed to.
    auto source = CaptureSource::frontmost();
    OverlayOptions options = co_await std::move(grabbing);
    options.pointer = pointer;
    auto selection = m_context.services.makeSelection(purpose, windowMode, options);
    const std::optional<SelectionOutcome> outcome = co_await SelectionController::run(*selection, std::move(pointer));
    // The selection is destroyed before the outcome is handled, so it does not live on through a
    // live capture, a countdown or a recording.
    selection.reset();
    co_await handle(outcome, purpose, std::move(source), std::move(options));
}

QCoro::Task<> ScreenshotWorkflows::allInOne()
{
    std::optional<Rect> initial;
    // The setting governs only the reading: handle() stores the area either way, so turning the
    // setting on later finds the latest one.
    if (m_context.settings.value().rememberLastSelection)
        initial = RememberedAreas::lastArea(m_context.defaults);
    co_await selectAndHandle(SelectionPurpose::allInOne, false, initial);
}

QCoro::Task<> ScreenshotWorkflows::screenshotFromSelection(bool windowMode)
{
    std::optional<Rect> initial;
    // Window mode picks a window, not a rectangle, so it starts without a remembered area.
    if (!windowMode && m_context.settings.value().rememberLastSelection)
        initial = RememberedAreas::lastArea(m_context.defaults);
    co_await selectAndHandle(SelectionPurpose::screenshot, windowMode, initial);
}

// Does not go through handle(): the area is not remembered, no source application is looked up and
// no image is delivered. Passing the pictures on lets the text be read from what the user saw
// while selecting.
QCoro::Task<> ScreenshotWorkflows::textFromSelection(std::optional<bool> keepLineBreaks)
{
    auto pointer = MouseTap::holdPointer();
    OverlayOptions options = co_await overlayOptions(std::nullopt);
    options.pointer = pointer;
    // The recogniser's models load while the user selects, not after.
    TextCapture::prepare(m_context.settings);
    auto selection = m_context.services.makeSelection(SelectionPurpose::text, false, options);
    const std::optional<SelectionOutcome> outcome = co_await SelectionController::run(*selection, std::move(pointer));
    selection.reset();
    // Cancelling and any outcome other than a plain area end the workflow silently.
    if (!outcome || outcome->kind != SelectionOutcome::Kind::area)
        co_return;
    // Named before awaiting: g++ 12 destroys a temporary inside a co_await expression twice.
    auto frozen = frozenImages(options);
    co_await TextCapture::recognize(outcome->rect, std::move(frozen), keepLineBreaks, m_context.settings,
                                    m_context.services);
}

QCoro::Task<> ScreenshotWorkflows::previousArea(Rect area)
{
    // The area is used as given; passing no pictures below makes screenshot() capture it live.
    auto source = CaptureSource::frontmost();
    co_await screenshot(area, std::move(source), std::nullopt);
}

QCoro::Task<> ScreenshotWorkflows::fullscreen()
{
    platform::CaptureTiming::step("full-screen capture starts");
    // The screen is settled before the application look-up and the capture, so a change of active
    // screen meanwhile does not move the target.
    const Rect frame = CaptureScreens::activeScreenFrame();
    auto source = CaptureSource::frontmost();
    platform::CaptureTiming::step("frontmost application looked up");
    co_await screenshot(frame, std::move(source), std::nullopt);
}

QCoro::Task<> ScreenshotWorkflows::screenshot(Rect area, std::optional<AppMetadata> source,
                                              std::optional<std::vector<Backdrop>> frozen)
{
    // The crop needs neither icon hiding nor the cursor setting, since the pictures were taken
    // earlier. If they do not yield the area, control falls through to the live capture.
    if (frozen) {
        if (auto image = Backdrop::crop(area, *frozen)) {
            deliver(*image, CaptureScreens::scaleOfScreenHolding(area), std::move(source));
            co_return;
        }
    }
    const CaptureSettings& current = m_context.settings.value();
    const bool showCursor = current.showCursorInScreenshots;
    DesktopIconsController& icons = m_context.desktopIcons;
    // True only if this call does the hiding. Icons that were already hidden stay hidden
    // afterwards, because show() below depends on this flag and not on the current state.
    const bool covered = current.hideDesktopIconsWhileCapturing && !icons.isHidden();
    if (covered) {
        icons.hide();
        co_await waitForCovers();
    }
    // Only the capture takes the converted rectangle; the scale look-up after it still needs
    // `area` in its own coordinates.
    const Rect quartz = ScreenGeometry::quartzRect(area, CaptureScreens::primaryHeight());
    // Asked for after hide() and the wait, so that the list reflects the windows present at the
    // moment of capture.
    auto included = icons.windowIDs();
    auto image = co_await Screenshotter::capture(quartz, showCursor, std::move(included));
    // Comes before the error check, so a failed capture also brings the icons back.
    if (covered)
        icons.show();
    if (!image) {
        m_context.services.present(image.error());
        co_return;
    }
    deliver(*image, CaptureScreens::scaleOfScreenHolding(area), std::move(source));
}

QCoro::Task<> ScreenshotWorkflows::screenshot(WindowInfo window)
{
    const CaptureSettings& current = m_context.settings.value();
    // Both values are copied before the capture suspends, so a settings change meanwhile does not
    // affect this picture.
    const bool onWallpaper = current.windowOnWallpaper;
    const std::int64_t padding = current.windowPadding;
    const double scale = CaptureScreens::scaleOfScreenTouching(window.frame);
    auto image = co_await Screenshotter::captureWindow(window.id, current.windowShadow, scale);
    if (!image) {
        m_context.services.present(image.error());
        co_return;
    }
    QImage picture = std::move(*image);
    if (onWallpaper) {
        // The wallpaper is optional at both steps: if there is none for the frame, or the
        // composition fails, the bare window picture is delivered.
        if (const auto wallpaper = CaptureScreens::wallpaper(window.frame)) {
            // Padding is set in points and applied in pixels, dropping any fraction: 15 points at
            // scale 1.5 give 22.5, so 22 pixels.
            const int pixels = int(std::trunc(double(padding) * scale));
            if (auto placed = ImageProcessing::onWallpaper(picture, *wallpaper, pixels))
                picture = std::move(*placed);
        }
    }
    deliver(picture, std::nullopt, CaptureSource::metadata(window));
}

QCoro::Task<> ScreenshotWorkflows::selfTimer(std::optional<Rect> area)
{
    auto source = CaptureSource::frontmost();
    // Fixed before the countdown: without an area, the screen active at the start is captured,
    // even if the user moves to another while it counts.
    const Rect target = area.value_or(CaptureScreens::activeScreenFrame());
    const Rect panelScreen = CaptureScreens::screenFrameTouching(target);
    // Clamped while still 64 bits wide, so a huge stored value cannot wrap when narrowed to int:
    // 7200 becomes 3600 and -5 becomes -1.
    const int seconds = int(std::clamp<std::int64_t>(m_context.settings.value().selfTimerSeconds, -1, 3600));
    const CaptureServices& services = m_context.services;
    auto counting = services.countdown(seconds, panelScreen, [&services] { services.playSound(Sounds::Event::tick); }, {});
    const bool finished = co_await counting;
    if (!finished)
        co_return;
    co_await platform::sleepPrecisely(afterCountdownDelay);
    // No pictures are passed, so the capture shows the screen as it is after the countdown, which
    // is the point of a timer.
    co_await screenshot(target, std::move(source), std::nullopt);
}

QCoro::Task<> ScreenshotWorkflows::scrollingFromSelection()
{
    auto source = CaptureSource::frontmost();
    auto pointer = MouseTap::holdPointer();
    OverlayOptions options;
    options.crosshairLines = m_context.settings.value().crosshairLines;
    options.pointer = pointer;
    options.backdrops = co_await Backdrop::captureWithoutCompositor();
    // Copied because the options are moved into the selection, while the scrolling session needs
    // the same pictures afterwards.
    std::vector<Backdrop> shown = options.backdrops;
    auto selection = m_context.services.makeSelection(SelectionPurpose::scrolling, false, std::move(options));
    const std::optional<SelectionOutcome> outcome = co_await SelectionController::run(*selection, std::move(pointer));
    selection.reset();
    if (!outcome)
        co_return;
    // An all-in-one outcome counts only with the scrolling action; a screen, window or record
    // outcome ends here without a message.
    const bool accepted = outcome->kind == SelectionOutcome::Kind::area
        || (outcome->kind == SelectionOutcome::Kind::allInOne && outcome->action == AllInOneAction::scrolling);
    if (!accepted)
        co_return;
    co_await scrolling(outcome->rect, std::move(source), std::move(shown));
}

QCoro::Task<> ScreenshotWorkflows::scrolling(Rect area, std::optional<AppMetadata> source, std::vector<Backdrop> shown)
{
    auto session = m_context.services.makeScrollingSession(area, std::move(shown));
    auto running = session->run();
    const std::optional<QImage> image = co_await running;
    // A page stitched sideways is wider than the area: its scale is the screen's pixels per point,
    // not its width over the area's.
    const double pixelsPerPoint = session->pixelScale();
    const std::optional<CaptureError> failure = session->failure();
    session.reset();
    // A failure does not rule out an image: the error is shown and whatever was stitched is still
    // delivered.
    if (failure)
        m_context.services.present(*failure);
    if (!image)
        co_return;
    deliver(*image, pixelsPerPoint, std::move(source));
}

QCoro::Task<OverlayOptions> ScreenshotWorkflows::overlayOptions(std::optional<Rect> initialArea)
{
    const CaptureSettings& current = m_context.settings.value();
    OverlayOptions options;
    options.crosshairLines = current.crosshairLines;
    options.magnifier = current.showMagnifier;
    options.freeze = current.freezeScreen;
    options.initialArea = initialArea;
    const bool hideIcons = current.hideDesktopIconsWhileCapturing;
    DesktopIconsController& icons = m_context.desktopIcons;
    // The icons are hidden only for the grab and are back before the overlay opens. If they were
    // hidden already, the other branch grabs them that way and leaves them so.
    if (hideIcons && !icons.isHidden()) {
        icons.hide();
        co_await waitForCovers();
        auto including = icons.windowIDs();
        options.backdrops = co_await Backdrop::captureAll(std::move(including));
        icons.show();
    } else {
        auto including = icons.windowIDs();
        options.backdrops = co_await Backdrop::captureAll(std::move(including));
    }
    co_return options;
}

QCoro::Task<> ScreenshotWorkflows::handle(std::optional<SelectionOutcome> outcome, SelectionPurpose purpose,
                                          std::optional<AppMetadata> source, OverlayOptions options)
{
    // deliver() reads this flag further down the call chain. It is cleared at the end because
    // captures such as fullscreen() never pass through here and would otherwise inherit it and
    // stay silent.
    m_shutterPlayed = outcome && outcome->isStill(purpose);
    const auto frozen = frozenImages(options);
    if (outcome) {
        using Kind = SelectionOutcome::Kind;
        // Plain areas and all-in-one rectangles are remembered, including one chosen for a timer
        // or recording. Whole screens, windows and direct record outcomes leave the stored area
        // alone.
        const bool remember = outcome->kind == Kind::area
            || (outcome->kind == Kind::allInOne && outcome->action != AllInOneAction::fullscreen);
        if (remember)
            RememberedAreas::setLastArea(m_context.defaults, outcome->rect);
        switch (outcome->kind) {
        case Kind::area:
        case Kind::screen:
            co_await screenshot(outcome->rect, source, frozen);
            break;
        case Kind::window:
            // A window is captured live by its id, so the frozen pictures and the looked-up
            // application are not used; the source comes from the window itself.
            co_await screenshot(outcome->window);
            break;
        case Kind::record:
            // No sound was armed during this selection, hence the null.
            co_await m_context.startRecording(outcome->rect, outcome->gif, source, nullptr);
            break;
        case Kind::allInOne:
            co_await handleAllInOne(*outcome, source, frozen);
            break;
        }
    }
    m_shutterPlayed = false;
}

// The outcome is taken by reference, so the caller must keep it alive until this coroutine ends;
// handle() does so by awaiting it.
QCoro::Task<> ScreenshotWorkflows::handleAllInOne(const SelectionOutcome& outcome, std::optional<AppMetadata> source,
                                                  std::optional<std::vector<Backdrop>> frozen)
{
    const Rect rect = outcome.rect;
    switch (outcome.action) {
    case AllInOneAction::area:
    case AllInOneAction::fullscreen:
    // Here a window is just its rectangle, cut out like any area, so the window shadow, wallpaper
    // and padding settings do not apply.
    case AllInOneAction::window:
        co_await screenshot(rect, std::move(source), std::move(frozen));
        break;
    case AllInOneAction::scrolling:
        co_await scrolling(rect, std::move(source), frozen.value_or(std::vector<Backdrop>()));
        break;
    case AllInOneAction::timer:
        // The pictures and source are dropped: selfTimer() looks up the application itself and
        // captures after the countdown.
        co_await selfTimer(rect);
        break;
    case AllInOneAction::text:
        co_await TextCapture::recognize(rect, std::move(frozen), std::nullopt, m_context.settings, m_context.services);
        break;
    case AllInOneAction::recording: {
        // Created before the second selection so that arming overlaps with the user choosing the
        // area; take() then hands the result to the recording.
        SoundArming sound(m_context.settings, m_context.services.armSound);
        // The first recording of the process starts as quickly as the later ones.
        ScreenRecorder::prepareFirstRecording(RecordingFiles::recordingOptions(m_context.settings.value(), false).codec);
        OverlayOptions options;
        options.crosshairLines = m_context.settings.value().crosshairLines;
        options.initialArea = rect;
        options.settings = &m_context.settings;
        // The screen has not changed under the first selection: its pictures serve the second.
        if (frozen)
            options.backdrops = std::move(*frozen);
        auto selection = m_context.services.makeSelection(SelectionPurpose::recording, false, std::move(options));
        const std::optional<SelectionOutcome> second = co_await selection->run();
        selection.reset();
        // Any other outcome, including cancelling the second selection, starts nothing.
        if (second && second->kind == SelectionOutcome::Kind::record)
            co_await m_context.startRecording(second->rect, second->gif, std::move(source), sound.take());
        break;
    }
    }
}

void ScreenshotWorkflows::deliver(const QImage& image, std::optional<double> scale, std::optional<AppMetadata> source)
{
    // A one-shot override beats the setting. The same value goes into the request, where it
    // decides the folder, and to afterCapture, so both must agree.
    const AfterCaptureActions actions = m_context.actionsOverride.value_or(m_context.settings.value().afterScreenshot);
    const ScreenshotDelivery::Request request{
        .image = image,
        .scale = scale,
        .source = std::move(source),
        .actions = actions,
        .shutterPlayed = m_shutterPlayed,
    };
    const auto delivered = ScreenshotDelivery::deliver(request, m_context.settings, m_context.services);
    if (!delivered) {
        m_context.services.present(delivered.error());
        return;
    }
    // Success without a capture means the name prompt was cancelled, so nothing is shown and no
    // action runs.
    if (!*delivered)
        return;
    m_context.afterCapture((*delivered)->media, actions);
    platform::CaptureTiming::step("after-capture actions done");
    // This notice accompanies a success: the capture was written to the media folder and its
    // actions have already run.
    if ((*delivered)->keptInstead)
        m_context.services.present(*(*delivered)->keptInstead);
}

} // namespace pelmot
