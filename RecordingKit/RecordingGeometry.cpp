#include "RecordingKit/RecordingGeometry.h"

#include "Platform/CoordinateSpace.h"
#include "Platform/NativePixels.h"
#include "Platform/Screens.h"

namespace pelmot::RecordingGeometry {

std::expected<Source, Failure> source(const Rect& area, std::span<const RecorderDisplay> displays)
{
    // The display and pixel rules read in the screen's own space: y down from the desktop's top,
    // as the pictures are.
    std::vector<Rect> frames;
    for (const RecorderDisplay& display : displays)
        frames.push_back(display.frame);
    const double primaryHeight = desktopTop(frames);
    for (Rect& frame : frames)
        frame = ScreenGeometry::quartzRect(frame, primaryHeight);
    const Rect flipped = ScreenGeometry::quartzRect(area, primaryHeight);
    const auto index = bestMatch(flipped, frames);
    if (!index)
        return std::unexpected(Failure::offDisplays);
    const Rect display = frames[*index];
    const double scale = displays[*index].scale;
    const auto local = snapped(flipped.offsetBy(-display.minX(), -display.minY()), scale,
                               Rect(0, 0, display.width(), display.height()));
    if (!local)
        return std::unexpected(Failure::empty);
    const QRect pixels = platform::ScreenScaling{QPointF(display.minX(), display.minY()), scale}.localToNative(
        QRectF(local->minX(), local->minY(), local->width(), local->height()));
    return Source{*local, scale, pixels};
}

std::vector<RecorderDisplay> displays()
{
    std::vector<RecorderDisplay> displays;
    for (const platform::Screen& screen : platform::Screens::all())
        displays.push_back(RecorderDisplay{screen.frame, screen.backingScaleFactor});
    return displays;
}

} // namespace pelmot::RecordingGeometry
