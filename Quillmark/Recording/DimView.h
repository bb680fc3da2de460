#pragma once

#include "Platform/Geometry.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace pelmot {

// One display darkened outside the recorded area, so the user sees at a glance what is recorded.
// It never catches a click and lies wholly outside the area, so the recording never shows it.
class DimView final : public QWidget {
    Q_OBJECT
public:
    // A window covering `screenFrame` (global points, y up) with an empty hole; not yet shown.
    explicit DimView(const Rect& screenFrame);

    // The part left clear, in the window's own coordinates (y down); empty until set. It may lie
    // partly or wholly outside the window, on a display the area does not touch.
    QRectF hole() const { return m_hole; }
    void setHole(const QRectF& hole);

    // `area` in the coordinates of a window covering `screenFrame` (both global points, y up).
    static QRectF holeIn(const Rect& area, const Rect& screenFrame);
    // One shown window per display present now, each with the area as its hole; a display that the
    // area covers wholly gets a window that shows nothing.
    static std::vector<std::unique_ptr<DimView>> showDim(const Rect& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF m_hole;
};

} // namespace pelmot
