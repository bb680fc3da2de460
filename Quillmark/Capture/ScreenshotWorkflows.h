#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "CaptureKit/AfterCaptureActions.h"
#include "Platform/Geometry.h"
#include "Quillmark/Selection/SelectionController.h"
#include "RecordingKit/ArmedSound.h"

#include <QCoroTask>
#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pelmot::platform {
class Defaults;
}

namespace pelmot {

class DesktopIconsController;
class SettingsStore;
struct CaptureServices;

// The still-capture workflows the coordinator runs under its busy guard: selection, outcome,
// capture of an area or a window, self-timer, scrolling and text, each ending in delivery. None
// fails outward: failures are shown, cancellation is silent.
class ScreenshotWorkflows {
public:
    struct Context {
        SettingsStore& settings;
        DesktopIconsController& desktopIcons;
        const CaptureServices& services;
        // The standard defaults, where the remembered areas live.
        platform::Defaults& defaults;
        // The one-shot actions of the "capture area and …" commands, when one of them runs.
        const std::optional<AfterCaptureActions>& actionsOverride;
        std::function<void(const CaptureMedia&, const AfterCaptureActions&)> afterCapture;
        std::function<QCoro::Task<>(Rect area, bool gif, std::optional<AppMetadata> source,
                                    std::unique_ptr<ArmedSound> armed)>
            startRecording;
    };

    explicit ScreenshotWorkflows(Context context);

    QCoro::Task<> allInOne();
    QCoro::Task<> screenshotFromSelection(bool windowMode);
    QCoro::Task<> textFromSelection(std::optional<bool> keepLineBreaks);
    QCoro::Task<> previousArea(Rect area);
    QCoro::Task<> fullscreen();
    QCoro::Task<> selfTimer(std::optional<Rect> area);
    QCoro::Task<> scrollingFromSelection();

    // Cuts the rectangle from the frozen pictures when they cover it, else captures it live.
    QCoro::Task<> screenshot(Rect area, std::optional<AppMetadata> source, std::optional<std::vector<Backdrop>> frozen);
    QCoro::Task<> screenshot(WindowInfo window);
    // `shown`: the pictures of the screens the selection showed, if any.
    QCoro::Task<> scrolling(Rect area, std::optional<AppMetadata> source, std::vector<Backdrop> shown);
    QCoro::Task<OverlayOptions> overlayOptions(std::optional<Rect> initialArea);
    QCoro::Task<> handle(std::optional<SelectionOutcome> outcome, SelectionPurpose purpose,
                         std::optional<AppMetadata> source, OverlayOptions options);

    // The end of every screenshot path: writes the file and runs the after-capture actions. `scale`
    // is the device pixels per point of the screen the image was taken from.
    void deliver(const QImage& image, std::optional<double> scale, std::optional<AppMetadata> source);

private:
    QCoro::Task<> selectAndHandle(SelectionPurpose purpose, bool windowMode, std::optional<Rect> initialArea);
    QCoro::Task<> handleAllInOne(const SelectionOutcome& outcome, std::optional<AppMetadata> source,
                                 std::optional<std::vector<Backdrop>> frozen);
    QCoro::Task<> waitForCovers();

    Context m_context;
    // The overlay sounded the shutter for the capture being handled.
    bool m_shutterPlayed = false;
};

} // namespace pelmot
