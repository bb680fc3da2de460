#pragma once

#include "Platform/Geometry.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace pelmot {

// One part of a display darkened outside the recorded area, so the user sees at a glance what is
// recorded. It never catches a click and lies wholly outside the area: the recording never shows
// it, and a compositing manager that shades around a window never shades the area as it would
// around one window spanning it.
class DimView final : public QWidget {
    Q_OBJECT
public:
    // A window darkening all of `frame` (global points, y up); not yet shown.
    explicit DimView(const Rect& frame);

    // What of `screen` lies outside `area` (both global points, y up), as the bands above and
    // below the area across the whole screen and those left and right of it between them; none of
    // them empty. The area is rounded outwards first, so no pixel of it is ever darkened.
    static std::vector<Rect> around(const Rect& area, const Rect& screen);
    // The shown windows darkening every display present now but the area.
    static std::vector<std::unique_ptr<DimView>> showDim(const Rect& area);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace pelmot
