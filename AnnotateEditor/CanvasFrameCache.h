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

// Keeps a picture, at the resolution of the view, of everything under the mark being dragged, so
// that a frame of a drag draws that one mark (and any above it) over a copied bitmap instead of
// the whole document with its shadows.
class CanvasFrameCache {
public:
    // Draws as AnnotationRenderer::draw does into a painter set up in canvas pixels. `live` is the
    // mark a drag is changing; without one, or when the marks from it on cannot be laid over a
    // kept picture, the whole document is drawn and nothing is kept.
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
