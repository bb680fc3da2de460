#pragma once

#include "Platform/Geometry.h"
#include "Quillmark/Selection/Backdrop.h"

#include <QRegion>
#include <QWidget>

#include <optional>

namespace pelmot {

// Darkens its whole box except `hole`, which stays clear, so that only a scrolling capture's area
// stands out on a screen.
class HoleView final : public QWidget {
    Q_OBJECT
public:
    explicit HoleView(QWidget* parent = nullptr);

    // In the view's own points: origin at its bottom-left, y up. May reach past the view.
    Rect hole = Rect::zero();
    // The screen's picture, darkened around the hole in place of the live screen: without a
    // compositing manager a see-through darkening reaches the screen as black.
    std::optional<Backdrop> frozen;

    // What is darkened: the box less every pixel the hole touches.
    QRegion dimmed() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace pelmot
