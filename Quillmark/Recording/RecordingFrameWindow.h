#pragma once

#include "Platform/Geometry.h"

#include <QRect>
#include <QRegion>
#include <QWidget>

#include <memory>
#include <vector>

namespace pelmot {

// One side of the dashed red frame around an area being recorded. Each side is a window of its
// own lying wholly outside the area, so it is never in the recording, and a compositing manager
// that shades around a window never shades the area as it would around one window spanning it. It
// lets every click through to the windows below.
class RecordingFrameWindow final : public QWidget {
    Q_OBJECT
public:
    // One side of the frame: where its window stands and which of its pixels are dashes, both in
    // root pixels.
    struct Side {
        QRect geometry;
        QRegion dashes;
    };

    // The window of `side`; not yet visible.
    explicit RecordingFrameWindow(const Side& side);

    // The windows of the frame around a recording of `area` (global points, y up), shown.
    static std::vector<std::unique_ptr<RecordingFrameWindow>> showFrame(const Rect& area);

    // The frame around the recorded `pixels` (root pixels) on a display of `scale` pixels per
    // point: 3 points wide, in whole pixels, cut in its top, right, bottom and left sides, none of
    // them over the recorded pixels. A side that no dash reaches is left out.
    static std::vector<Side> sides(const QRect& pixels, double scale);

    // The window is its shape, filled red by the display server: it draws nothing itself.
    QPaintEngine* paintEngine() const override { return nullptr; }
};

} // namespace pelmot
