#pragma once

#include "AnnotateEditor/AnnotationDocument.h"
#include "AnnotateEditor/RenderCache.h"

#include <QHash>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QTransform>
#include <QUuid>

#include <optional>

class QPainter;

namespace pelmot {

// Keeps two pictures at the resolution of the view, so that a frame copies bitmaps instead of
// scaling the whole image and drawing every mark: one of everything under the marks, made again
// only when the view or what lies under the marks changes, and one of that with the marks up to
// the one a drag is changing (all marks without a drag). A frame copies the second, draws the
// marks from the dragged one on, and the card's rounded corners afresh. When only some marks
// changed, the second picture is redrawn where they were and are; after a scroll, only what comes
// into view. A picture made whole is drawn in bands of rows, side by side on every core.
class CanvasFrameCache {
public:
    // Draws as AnnotationRenderer::draw does into a painter set up in canvas pixels. `live` is the
    // mark a drag is changing; when that is an obscuring or spotlight mark, which changes what lies
    // under every mark, the whole document is drawn and nothing is kept.
    void draw(const AnnotationDocument& document, const std::optional<QUuid>& live, QPainter& painter,
              RenderCache& cache);

private:
    // Everything the picture under the marks depends on.
    struct UnderKey {
        QTransform world;
        double devicePixelRatio = 1;
        qint64 imageKey = 0;
        double pointScale = 0;
        std::optional<Rect> cropRect;
        BackgroundSettings background;
        // The obscuring and spotlight marks, drawn under all others.
        std::vector<Annotation> underMarks;
        bool operator==(const UnderKey&) const = default;
    };
    // What the second picture adds to the first.
    struct MarksKey {
        std::vector<Annotation> marks;
        QHash<QUuid, long long> counterNumbers;
        bool drawShadow = false;
        bool smoothDrawing = false;
        bool operator==(const MarksKey&) const = default;
    };
    struct Picture {
        // In device pixels; the picture covers it.
        QRect deviceRect;
        QImage image;
    };

    struct NewUnder {
        UnderKey key;
        QRect deviceRect;
    };

    bool makeUnder(const AnnotationDocument& document, const UnderKey& key, const QRect& deviceRect,
                   RenderCache& cache);
    // The picture with the marks, made from the one under them; `under` asks for that one to be
    // made first.
    bool makeWithMarks(const AnnotationDocument& document, std::size_t first, const MarksKey& key, RenderCache& cache,
                       const std::optional<NewUnder>& under = std::nullopt);
    // After a scroll by whole pixels: the kept pictures' pixels move, and only what comes into view
    // and the marks whose shadows the old view's edge cut are drawn. False when the view moved
    // otherwise or changed size.
    bool scroll(const AnnotationDocument& document, std::size_t first, const UnderKey& key, const QRect& deviceRect,
                RenderCache& cache);
    // Where `mark` can paint, in device pixels of the kept pictures' world.
    QRect deviceReach(const AnnotationDocument& document, const Annotation& mark) const;
    std::optional<QRegion> changedArea(const AnnotationDocument& document, const MarksKey& key) const;
    void redrawChanged(const AnnotationDocument& document, std::size_t first, const QRegion& area, RenderCache& cache);
    void clear();

    std::optional<UnderKey> m_underKey;
    Picture m_under;
    std::optional<MarksKey> m_marksKey;
    Picture m_withMarks;
};

} // namespace pelmot
