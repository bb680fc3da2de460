#pragma once

#include "AnnotateEditor/AnnotationDocument.h"
#include "AnnotateEditor/RenderCache.h"
#include "AnnotateEditor/RenderLayout.h"

#include <QImage>

#include <memory>
#include <optional>

class QPainter;

namespace pelmot {

// What a drawing is for. On screen an obscured region whose filtered copy is missing is skipped
// and asked for again on the next draw; in a file it must never show the pixels it hides, so it
// is filled opaquely instead.
enum class RenderPurpose { canvas, file };

// Draws a document: the background card with its fill and shadow, the base image, the obscured
// regions, the spotlight dimming, then every mark in list order. Stateless; filtered images come
// from the cache the caller passes.
namespace AnnotationRenderer {
RenderLayout layout(const AnnotationDocument& document);

// The flattened image, exactly the layout's canvas size; null when that has no pixels or the
// bitmap cannot be made.
QImage render(const AnnotationDocument& document, RenderCache& cache);
QImage render(const AnnotationDocument& document);

// Draws into a painter whose coordinates are already canvas pixels (y down); the canvas passes
// its magnification as a scale. Only the painter's clip area is worked on, so a zoomed-in canvas
// pays for what it shows.
void draw(const AnnotationDocument& document, QPainter& painter, RenderCache& cache,
          RenderPurpose purpose = RenderPurpose::canvas);

// The canvas keeps pictures between frames, so `draw` comes in three layers which, drawn one
// after another into the same painter, make what it makes. Everything but the marks: the card,
// and the image with its obscured regions and spotlights outside the card's rounded corners. The
// card's shadow is worked out over `shadowBounds` as drawMarks' shadows are.
void drawUnderMarks(const AnnotationDocument& document, QPainter& painter, RenderCache& cache,
                    const std::optional<QRect>& shadowBounds = std::nullopt);
// The marks with an index in [first, last), outside the corners; obscuring and spotlight marks
// draw nothing here. A part of a picture redrawn under a narrower clip matches the rest when its
// shadows are worked out over the picture's whole `shadowBounds`, in device pixels.
void drawMarks(const AnnotationDocument& document, std::size_t first, std::size_t last, QPainter& painter,
               RenderCache& cache, const std::optional<QRect>& shadowBounds = std::nullopt);

// The shadows that drawMarks(document, first, last) with the painter as it is now would blur,
// made on other threads while the caller draws something else. They are kept in the cache by
// finish(), at the latest when the object goes; the document must live until then.
class ShadowsInProgress {
public:
    // What to make; known to the renderer alone, which starts it here.
    struct Work;
    explicit ShadowsInProgress(std::unique_ptr<Work> work);
    ShadowsInProgress(ShadowsInProgress&&) noexcept;
    ShadowsInProgress& operator=(ShadowsInProgress&&) = delete;
    ~ShadowsInProgress();
    void finish();

private:
    std::unique_ptr<Work> m_work;
};
ShadowsInProgress startShadows(const AnnotationDocument& document, std::size_t first, std::size_t last,
                               QPainter& painter, RenderCache& cache,
                               const std::optional<QRect>& shadowBounds = std::nullopt);
// Makes the filtered copies that the document's obscured regions show, so that a picture then drawn
// in parts on the pool's threads finds them made: made there, each would be made by one thread.
void makeFilteredCopies(const AnnotationDocument& document, RenderCache& cache);
// Where a mark can paint, with its shadow, in canvas pixels.
Rect markReach(const AnnotationDocument& document, const Annotation& mark);
// The card's rounded corners with all that shows in them.
void drawCorners(const AnnotationDocument& document, QPainter& painter, RenderCache& cache);
} // namespace AnnotationRenderer

} // namespace pelmot
