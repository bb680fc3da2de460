#pragma once

#include "AnnotateEditor/AnnotationDocument.h"
#include "AnnotateEditor/RenderCache.h"

#include <QImage>
#include <QRect>
#include <QTransform>
#include <QUuid>

#include <optional>

class QPainter;

namespace pelmot {

// Keeps a picture, at the resolution of the view, of what lies under the marks: the card, the
// scaled picture, obscured regions and spotlights, and during a drag every mark below the dragged
// one. A frame copies that bitmap and draws the remaining marks over it; the picture is made
// again only when something in it changes.
class CanvasFrameCache {
public:
    // Draws as AnnotationRenderer::draw does into a painter set up in canvas pixels. `live` is the
    // mark a drag is changing. An obscuring or spotlight mark being dragged changes the kept
    // picture on every frame, so then the whole document is drawn and nothing is kept.
    void draw(const AnnotationDocument& document, const std::optional<QUuid>& live, QPainter& painter,
              RenderCache& cache);

private:
    struct Key {
        QRect deviceRect;
        QTransform world;
        qint64 imageKey = 0;
        double pointScale = 0;
        std::vector<Annotation> items;
        std::optional<Rect> cropRect;
        BackgroundSettings background;
        bool drawShadow = false;
        bool smoothDrawing = false;
        bool operator==(const Key&) const = default;
    };

    std::optional<Key> m_key;
    QImage m_layer;
};

} // namespace pelmot
