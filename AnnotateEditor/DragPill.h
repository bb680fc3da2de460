#pragma once

#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>

class QMimeData;

namespace pelmot {

class BottomBarDelegate;

// The "Drag Me" pill: dragging from it drags the flattened image out as a file, written afresh
// for each drag.
class DragPill : public QWidget {
    Q_OBJECT
public:
    // Runs the drag of the prepared data; the default is the platform's drag and drop.
    using DragStarter = std::function<void(QWidget* source, QMimeData* data, const QPixmap& preview, QPoint hotSpot)>;

    explicit DragPill(QWidget* parent = nullptr);

    void setDelegate(BottomBarDelegate* delegate) { m_delegate = delegate; }
    void setDragStarter(DragStarter starter) { m_startDrag = std::move(starter); }

    // The size a preview of `size` is shown at: never enlarged, its longer side at most 160.
    static QSize previewSize(QSize size);
    // The drag preview of an image: its point size as previewSize gives, at the image's pixel ratio.
    static QPixmap preview(const QImage& image);

    // Wide enough for the whole text in any language, never narrower than the design's pill.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    static QFont textFont(QFont font);

    BottomBarDelegate* m_delegate = nullptr;
    std::optional<QPoint> m_pressedAt;
    DragStarter m_startDrag;
};

} // namespace pelmot
