#pragma once

#include "Platform/Geometry.h"

#include <QRect>
#include <QRegion>
#include <QWidget>

#include <array>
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
    // The side `side` (in the frame's own pixels, from `sides`) of the frame for `area` (global
    // points, y up). Not yet visible.
    RecordingFrameWindow(const Rect& area, const QRect& side);

    // The four windows of the frame for `area`, shown.
    static std::vector<std::unique_ptr<RecordingFrameWindow>> showFrame(const Rect& area);

    // The frame in global points: the area grown by 3 points on every side.
    static Rect frameFor(const Rect& area);
    // The frame of `size` points cut in its top, right, bottom and left sides, none of them over
    // the area it surrounds.
    static std::array<QRect, 4> sides(const QSize& size);
    // The dashes of a frame of `size` points: the frame's whole shape.
    static QRegion dashes(const QSize& size);

    // The window is its shape, filled red by the display server: it draws nothing itself.
    QPaintEngine* paintEngine() const override { return nullptr; }
};

} // namespace pelmot
