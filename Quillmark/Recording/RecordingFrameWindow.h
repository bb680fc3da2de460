#pragma once

#include "Platform/Geometry.h"

#include <QRegion>
#include <QWidget>

namespace pelmot {

// The dashed red frame around an area being recorded. It lies wholly outside the area, so it is
// never in the recording, and lets every click through to the windows below.
class RecordingFrameWindow final : public QWidget {
    Q_OBJECT
public:
    // `area` in global points, y up. Not yet visible.
    explicit RecordingFrameWindow(const Rect& area);

    // The window's frame in global points: the area grown by 3 points on every side.
    static Rect frameFor(const Rect& area);
    // The dashes in a window of `size` points: the window's whole shape.
    static QRegion dashes(const QSize& size);

    // The window is its shape, filled red by the display server: it draws nothing itself.
    QPaintEngine* paintEngine() const override { return nullptr; }
};

} // namespace pelmot
