#include "AnnotateEditor/CanvasFrameCache.h"

#include "AnnotateEditor/AnnotateOptions.h"
#include "AnnotateEditor/AnnotationRenderer.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace pelmot {

namespace {
using Kind = Annotation::Kind;

// Obscured regions and spotlights are drawn in passes under every mark, so a change to one of
// them changes what the kept picture shows.
bool drawnInListOrder(const AnnotationDocument& document, std::size_t first)
{
    return std::none_of(document.items.begin() + std::ptrdiff_t(first), document.items.end(),
                        [](const Annotation& mark) { return mark.kind == Kind::pixelate || mark.kind == Kind::spotlight; });
}

// The part of the device that shows the canvas, in device pixels.
QRect visibleDeviceRect(const QPainter& painter, const AnnotationDocument& document)
{
    const QPaintDevice* device = painter.device();
    QRect shown(0, 0, device->width(), device->height());
    if (painter.hasClipping())
        shown &= painter.worldTransform().mapRect(painter.clipBoundingRect()).toAlignedRect();
    const Size canvas = AnnotationRenderer::layout(document).canvasSize;
    return shown & painter.worldTransform().mapRect(QRectF(0, 0, canvas.width, canvas.height)).toAlignedRect();
}

// Whether the kept picture covers every pixel it spans, so that it can be copied rather than
// blended: an opaque picture without a card, or with a card on a solid or gradient fill.
bool coversItsArea(const AnnotationDocument& document)
{
    if (document.baseImage.hasAlphaChannel())
        return false;
    const BackgroundSettings& card = document.background;
    if (!card.isEnabled)
        return true;
    if (const AnnotationColor* color = card.fill.asColor())
        return color->qColor().alpha() == 255;
    return card.fill.asGradient() != nullptr;
}
} // namespace

void CanvasFrameCache::draw(const AnnotationDocument& document, const std::optional<QUuid>& live, QPainter& painter,
                            RenderCache& cache)
{
    const std::optional<std::size_t> first = live ? document.index(*live) : std::nullopt;
    if (!first || !drawnInListOrder(document, *first) || !painter.device()) {
        m_key.reset();
        m_layer = QImage();
        AnnotationRenderer::draw(document, painter, cache);
        return;
    }

    Key key{
        .deviceRect = visibleDeviceRect(painter, document),
        .world = painter.worldTransform(),
        .imageKey = document.baseImage.cacheKey(),
        .pointScale = document.pointScale,
        .items = std::vector<Annotation>(document.items.begin(), document.items.begin() + std::ptrdiff_t(*first)),
        .cropRect = document.cropRect,
        .background = document.background,
        .drawShadow = AnnotateOptions::drawShadow(),
        .smoothDrawing = AnnotateOptions::smoothDrawing(),
    };
    if (key.deviceRect.isEmpty())
        return;
    if (!m_key || !(*m_key == key)) {
        const double dpr = painter.device()->devicePixelRatioF();
        QImage layer(key.deviceRect.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        if (layer.isNull()) {
            AnnotationRenderer::draw(document, painter, cache);
            return;
        }
        layer.setDevicePixelRatio(dpr);
        layer.fill(Qt::transparent);
        const AnnotationDocument under(document.baseImage, document.pointScale, key.items, document.cropRect,
                                       document.background);
        QPainter layerPainter(&layer);
        layerPainter.setWorldTransform(key.world *
                                       QTransform::fromTranslate(-key.deviceRect.x(), -key.deviceRect.y()));
        AnnotationRenderer::draw(under, layerPainter, cache);
        layerPainter.end();
        m_layer = std::move(layer);
        m_key = std::move(key);
    }

    painter.save();
    painter.setWorldTransform(QTransform());
    if (coversItsArea(document))
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(m_key->deviceRect.topLeft(), m_layer);
    painter.restore();
    AnnotationRenderer::drawMarks(document, *first, painter);
}

} // namespace pelmot
