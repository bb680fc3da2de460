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

QRect visibleDeviceRect(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    const QRect whole(0, 0, device->width(), device->height());
    if (!painter.hasClipping())
        return whole;
    return painter.worldTransform().mapRect(painter.clipBoundingRect()).toAlignedRect().intersected(whole);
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
        .deviceRect = visibleDeviceRect(painter),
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
    painter.drawImage(m_key->deviceRect.topLeft(), m_layer);
    painter.restore();
    AnnotationRenderer::drawMarks(document, *first, painter);
}

} // namespace pelmot
