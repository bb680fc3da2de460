#pragma once

#include "Platform/Geometry.h"

#include <QWidget>

namespace pelmot {

// Darkens its whole box except `hole`, which stays clear, so that only a scrolling capture's area
// stands out on a screen.
class HoleView final : public QWidget {
    Q_OBJECT
public:
    explicit HoleView(QWidget* parent = nullptr);

    // In the view's own points: origin at its bottom-left, y up. May reach past the view.
    Rect hole = Rect::zero();

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace pelmot
