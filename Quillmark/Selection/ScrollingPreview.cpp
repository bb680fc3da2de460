#include "Quillmark/Selection/ScrollingPreview.h"

#include "Platform/WindowOutline.h"
#include "Quillmark/Selection/ScrollingModel.h"

#include <QPainter>
#include <QPainterPath>

namespace pelmot {

namespace {

constexpr double cornerRadius = 6;

QPainterPath roundedBox(const QRectF& box)
{
    QPainterPath rounded;
    rounded.addRoundedRect(box, cornerRadius, cornerRadius);
    return rounded;
}

} // namespace

ScrollingPreview::ScrollingPreview(ScrollingModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Every new image replaces the old one at once.
    connect(&model, &ScrollingModel::previewChanged, this, qOverload<>(&QWidget::update));
    // Its own window: without a compositing manager its clear corners would show black.
    new platform::WindowOutline(*this, [this] { return roundedBox(QRectF(rect())); });
}

QRectF ScrollingPreview::imageFrame(QSizeF box, QSizeF image)
{
    if (!(image.width() > 0))
        return {};
    const double height = box.width() * image.height() / image.width();
    return QRectF(0, box.height() - height, box.width(), height);
}

void ScrollingPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    const QPainterPath rounded = roundedBox(box);

    const auto& preview = m_model.preview();
    if (preview) {
        const QRectF frame = imageFrame(box.size(), QSizeF(preview->size()));
        if (!frame.isEmpty()) {
            painter.save();
            painter.setClipPath(rounded);
            painter.drawImage(frame, *preview);
            painter.restore();
        }
    }
    // The border lies inside the box: half a point in from its edge.
    QPainterPath border;
    const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
    border.addRoundedRect(inner, cornerRadius - 0.5, cornerRadius - 0.5);
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.35), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
}

} // namespace pelmot
