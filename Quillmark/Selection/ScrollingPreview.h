#pragma once

#include <QWidget>

namespace pelmot {

class ScrollingModel;

// The image stitched so far, scaled to the view's width with its newest (bottom) part on the
// view's bottom edge; what is taller than the view is cut at its top.
class ScrollingPreview final : public QWidget {
    Q_OBJECT
public:
    explicit ScrollingPreview(ScrollingModel& model, QWidget* parent = nullptr);

    // Where the image is drawn in a box of `box`, in the box's y-down coordinates; empty when
    // there is nothing to draw.
    static QRectF imageFrame(QSizeF box, QSizeF image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScrollingModel& m_model;
};

} // namespace pelmot
