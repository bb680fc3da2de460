#pragma once

#include "CaptureKit/CaptureError.h"
#include "Platform/Geometry.h"

#include <QImage>

#include <QCoroTask>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

// Still pictures of the screen at the full pixel resolution of the display. Every call looks at
// the screens and windows as they are at that moment; nothing is kept between calls, and calls
// may overlap. The pixel work runs on the thread pool; the caller's task suspends meanwhile.
namespace pelmot::Screenshotter {

// What the application puts aside while an area is grabbed: its windows there that it moves by
// itself at any moment, which the grab, on a thread of its own, could not keep off the picture.
// They stay hidden for as long as `held` lives. When one that showed was hidden, the grab waits
// for the screen to repaint where it stood.
struct PanelsAside {
    std::shared_ptr<void> held;
    bool hidAny = false;
};
// Installed by the application that owns those windows, and emptied when it goes; called on the
// main thread before every area grab, with the area in global points, y up.
void setPanelsAside(std::function<PanelsAside(const Rect& area)> putAside);

// The picture of `quartzRect` (y-down points, origin at the primary screen's top-left) on the
// one screen it overlaps most, cut at that screen's edges and aligned to its pixels. This
// application's windows over the rectangle are left out unless their ids are listed in
// `includedWindowIDs`. The pointer is drawn when `showsCursor`. Call from the main thread.
QCoro::Task<std::expected<QImage, CaptureError>> capture(Rect quartzRect, bool showsCursor,
                                                         std::vector<uint32_t> includedWindowIDs);

// The picture of one window as the user sees it, its frame included and any invisible border or
// see-through margin around it left out. X11 windows cast no shadow of their own, so
// `shadow` draws one in a transparent margin around the window, sized for a picture of `scale`
// pixels per point (`ImageProcessing::withShadow`). Call from the main thread.
QCoro::Task<std::expected<QImage, CaptureError>> captureWindow(uint32_t windowID, bool shadow, double scale);

// Sets up on the thread pool what the first capture would otherwise pay for on the way, so that
// the first hot key is as quick as the next. Returns at once; call from the main thread.
void prepare();

// One display as a capture sees it: its frame in y-down points and its pixels per point.
struct Display {
    Rect frame;
    double scale = 1;
    bool operator==(const Display&) const = default;
};

// Where an area capture takes its pixels: the chosen display, the rectangle in that display's
// points after snapping, and the same in root-window pixels.
struct AreaPlan {
    std::size_t display = 0;
    Rect snappedLocal;
    int pixelX = 0;
    int pixelY = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    bool operator==(const AreaPlan&) const = default;
};

// The pure half of `capture`: which display, and which pixels. Fails with the texts the user
// sees when the rectangle is on no display or snaps to nothing.
std::expected<AreaPlan, CaptureError> planArea(const Rect& quartzRect, const std::vector<Display>& displays);

// The displays in the order of the platform's screen list, the primary one first.
std::vector<Display> currentDisplays();

} // namespace pelmot::Screenshotter
