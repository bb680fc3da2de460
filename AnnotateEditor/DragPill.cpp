/*
 * Paints a small capsule and turns a press followed by a pointer move into the drag of an exported
 * file. The press arms the pill; the first move disarms it, asks the delegate for the file and
 * then for the picture, and hands both to the drag starter as mime data and preview. Without a
 * delegate or a file the move ends there, and it takes a new press to try again.
 */
#include "AnnotateEditor/DragPill.h"

#include "AnnotateEditor/BottomBar.h"

#include "Localization/L10n.h"

#include <QDrag>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pelmot {

namespace {
void platformDrag(QWidget* source, QMimeData* data, const QPixmap& preview, QPoint hotSpot)
{
    // The drag object takes over the data, and Qt disposes of the drag itself once it has ended,
    // so neither is deleted here.
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    drag->setPixmap(preview);
    drag->setHotSpot(hotSpot);
    // Blocks until the drop or the cancel. Only copying is offered, so a target cannot ask for the
    // file to be moved away.
    drag->exec(Qt::CopyAction);
}
} // namespace

DragPill::DragPill(QWidget* parent) : QWidget(parent), m_startDrag(platformDrag)
{
    setToolTip(L("Drag the annotated image into another app"));
    setCursor(Qt::OpenHandCursor);
}

QSize DragPill::previewSize(QSize size)
{
    // The 1 in the inner maximum keeps an empty size from dividing by zero. 800 × 400 gives s =
    // 0.2 and so 160 × 80, while 100 × 50 keeps s = 1.
    const double s = std::min(1.0, 160.0 / std::max({size.width(), size.height(), 1}));
    return QSize(int(std::lround(size.width() * s)), int(std::lround(size.height() * s)));
}

QPixmap DragPill::preview(const QImage& image)
{
    const double ratio = image.devicePixelRatio();
    const QSize points = previewSize(image.deviceIndependentSize().toSize());
    // Scaled in pixels, then tagged with the ratio: 800 × 400 pixels at ratio 2 are 400 × 200
    // points, shown at 160 × 80 points and so made of 320 × 160 pixels.
    QImage scaled = image.scaled(points * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    return QPixmap::fromImage(std::move(scaled));
}

QFont DragPill::textFont(QFont font)
{
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

QSize DragPill::sizeHint() const
{
    const int text = QFontMetrics(textFont(font())).horizontalAdvance(L("Drag Me"));
    return QSize(std::max(96, text + 24), 26);
}

void DragPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    // Half a unit in on each side, so that the stroke, centred on the outline, is not cut off at
    // the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    QColor fill = accent, stroke = accent;
    fill.setAlphaF(0.15f);
    stroke.setAlphaF(0.6f);
    painter.fillPath(capsule, fill);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(capsule);
    painter.setFont(textFont(font()));
    painter.setPen(accent);
    painter.drawText(rect(), Qt::AlignCenter, L("Drag Me"));
}

void DragPill::mousePressEvent(QMouseEvent* event) { m_pressedAt = event->position().toPoint(); }

void DragPill::mouseReleaseEvent(QMouseEvent*) { m_pressedAt.reset(); }

void DragPill::mouseMoveEvent(QMouseEvent*)
{
    // One drag per press.
    if (!m_pressedAt)
        return;
    // Disarmed before the export and the drag, since a drag may run its own event loop and a move
    // handled in it must not start a second one.
    m_pressedAt.reset();
    if (!m_delegate)
        return;
    const std::optional<QUrl> file = m_delegate->bottomBarExportTempFile();
    if (!file)
        return;
    QImage image = m_delegate->bottomBarDragImage();
    // Sized by the picture's points, not its pixels, like the file it stands for.
    const QPixmap shown = image.isNull() ? QFileIconProvider().icon(QFileInfo(file->toLocalFile())).pixmap(64) : preview(image);
    auto* data = new QMimeData;
    data->setUrls({*file});
    // The hot spot is in points, as the pixmap is placed.
    const QSizeF size = shown.deviceIndependentSize();
    m_startDrag(this, data, shown, QPoint(int(size.width() / 2), int(size.height() / 2)));
}

} // namespace pelmot
