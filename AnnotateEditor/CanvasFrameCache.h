#pragma once

#include "AnnotateEditor/AnnotationDocument.h"
#include "AnnotateEditor/LatestJob.h"
#include "AnnotateEditor/RenderCache.h"

#include <QHash>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QTransform>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace pelmot {

// Keeps two pictures at the resolution of the view, so that a frame copies bitmaps instead of
// scaling the whole image and drawing every mark: one of everything under the marks, made again
// only when the view or what lies under the marks changes, and one of that with the marks up to
// the one a drag is changing (all marks without a drag). A frame copies the second, draws the
// marks from the dragged one on, and the card's rounded corners afresh. When only some marks
// changed, the second picture is redrawn where they were and are; after a scroll, only what comes
// into view. A picture made whole is drawn in bands of rows, side by side on every core. Where the
// view asks for it, a zoom shows the kept picture scaled until the exact one, made on a thread of
// its own, takes its place.
class CanvasFrameCache {
public:
    CanvasFrameCache();
    ~CanvasFrameCache();
    CanvasFrameCache(const CanvasFrameCache&) = delete;
    CanvasFrameCache& operator=(const CanvasFrameCache&) = delete;

    // Draws as AnnotationRenderer::draw does into a painter set up in canvas pixels. `live` is the
    // mark a drag is changing; when that is an obscuring or spotlight mark, which changes what lies
    // under every mark, the whole document is drawn and nothing is kept.
    void draw(const AnnotationDocument& document, const std::optional<QUuid>& live, QPainter& painter,
              RenderCache& cache);

    // Lets a frame after a zoom show the kept pictures scaled to the new view at once, while the
    // exact pictures are made on another thread; `ready` is called, on that thread, whenever
    // pictures made there are ready for the next frame: the exact ones, which it then shows, and
    // after them a coarser one of the whole canvas, which fills what a scaled picture leaves
    // uncovered after a step out. The render cache passed to draw must outlive this object.
    void drawZoomsAhead(std::function<void()> ready);

private:
    // Everything the picture under the marks depends on.
    struct UnderKey {
        QTransform world;
        double devicePixelRatio = 1;
        // How far short of the shown area's first unit, in units, a pixel of the device begins:
        // a picture starts on a whole pixel, so that it is copied pixel for pixel wherever the
        // view's units fall on the device's pixels.
        QPointF phase;
        qint64 imageKey = 0;
        double pointScale = 0;
        std::optional<Rect> cropRect;
        BackgroundSettings background;
        // The obscuring and spotlight marks, drawn under all others.
        std::vector<Annotation> underMarks;
        bool operator==(const UnderKey&) const = default;
        // The same but for the view's transform.
        bool sameContent(const UnderKey& other) const;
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
    // The two pictures and what each was made of.
    struct Pictures {
        std::optional<UnderKey> underKey;
        Picture under;
        std::optional<MarksKey> marksKey;
        Picture withMarks;
        // Whether these show the content keyed, at whatever view.
        bool show(const UnderKey& under, const MarksKey& marks) const;
    };

    struct NewUnder {
        UnderKey key;
        QRect deviceRect;
    };
    // Pictures made on another thread, and the bitmaps it may reuse.
    struct MadeAhead;
    // The view and content whose pictures were last asked for on the other thread.
    struct Asked {
        NewUnder under;
        MarksKey marks;
    };

    // Where a picture of `deviceRect` starts, in units of the world transform.
    static QPointF pictureOrigin(const QRect& deviceRect, const UnderKey& key);
    static QPointF phaseOf(const QPainter& painter, const QRect& deviceRect);
    static bool makeUnder(Pictures& pictures, const AnnotationDocument& document, const UnderKey& key,
                          const QRect& deviceRect, RenderCache& cache);
    // The picture with the marks, made from the one under them; `under` asks for that one to be
    // made first.
    static bool makeWithMarks(Pictures& pictures, const AnnotationDocument& document, std::size_t first,
                              const MarksKey& key, RenderCache& cache, const std::optional<NewUnder>& under = std::nullopt);
    // After a scroll by whole pixels: the kept pictures' pixels move, and only what comes into view
    // and the marks whose shadows the old view's edge cut are drawn. False when the view moved
    // otherwise or changed size.
    bool scroll(const AnnotationDocument& document, std::size_t first, const UnderKey& key, const QRect& deviceRect,
                RenderCache& cache);
    // Where `mark` can paint, in device pixels of the kept pictures' world.
    QRect deviceReach(const AnnotationDocument& document, const Annotation& mark) const;
    std::optional<QRegion> changedArea(const AnnotationDocument& document, const MarksKey& key) const;
    void redrawChanged(const AnnotationDocument& document, std::size_t first, const QRegion& area, RenderCache& cache);
    // Takes the pictures made ahead when they show what the frame is to show, and the kept ones do
    // not already show it as it is to be shown.
    void adoptMadeAhead(const UnderKey& under, const MarksKey& marks, const QRect& deviceRect);
    // The kept picture with the marks, scaled from its view to `under`'s, and what lies under the
    // marks where it does not reach; the exact pictures are asked for on the other thread.
    // The whole canvas, as a view of `deviceRect`'s size fitted to it would show it.
    static NewUnder overviewOf(const AnnotationDocument& document, UnderKey under, const QRect& deviceRect);
    void drawAhead(const AnnotationDocument& document, std::size_t first, const UnderKey& under,
                   const MarksKey& marks, const QRect& deviceRect, QPainter& painter, RenderCache& cache);
    void clear();

    Pictures m_kept;
    std::function<void()> m_ready;
    std::shared_ptr<MadeAhead> m_madeAhead;
    std::optional<Asked> m_asked;
    // A coarser picture of the whole canvas, made on the other thread after the exact pictures.
    std::shared_ptr<const Pictures> m_overview;
    // Last, so that its thread stops before anything its job uses goes.
    std::unique_ptr<LatestJob> m_ahead;
};

} // namespace pelmot
