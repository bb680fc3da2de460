#include "RecordingKit/RecordingGeometry.h"

#include "CaptureKit/Screenshotter.h"
#include "Platform/CoordinateSpace.h"
#include "Platform/Screens.h"

namespace pelmot::RecordingGeometry {

namespace {

// Dropping a pixel keeps the rest unscaled, where scaling an odd side to an even one would shift
// every pixel of the picture. A single pixel has nothing to drop and is scaled instead.
int evenOrSingle(int side) { return side > 1 ? side & ~1 : side; }

} // namespace

std::expected<Source, CaptureError> source(const Rect& area, std::span<const RecorderDisplay> displays)
{
    // A screenshot reads the displays y down from the desktop's top, as the pictures are.
    std::vector<Rect> frames;
    for (const RecorderDisplay& display : displays)
        frames.push_back(display.frame);
    const double top = desktopTop(frames);
    std::vector<Screenshotter::Display> flipped;
    for (const RecorderDisplay& display : displays)
        flipped.push_back({ScreenGeometry::quartzRect(display.frame, top), display.scale});
    const auto plan = Screenshotter::planArea(ScreenGeometry::quartzRect(area, top), flipped);
    if (!plan)
        return std::unexpected(plan.error());
    return Source{displays[plan->display].scale,
                  QRect(plan->pixelX, plan->pixelY, evenOrSingle(plan->pixelWidth), evenOrSingle(plan->pixelHeight))};
}

std::vector<RecorderDisplay> displays()
{
    std::vector<RecorderDisplay> displays;
    for (const platform::Screen& screen : platform::Screens::all())
        displays.push_back(RecorderDisplay{screen.frame, screen.backingScaleFactor});
    return displays;
}

} // namespace pelmot::RecordingGeometry
