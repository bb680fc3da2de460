#include "AnnotateEditor/AnnotationRenderer.h"

#include "AnnotateEditor/AnnotateOptions.h"
#include "AnnotateEditor/ArrowPath.h"
#include "AnnotateEditor/PencilPath.h"
#include "AnnotateEditor/TextLayout.h"
#include "CaptureKit/ImageFilters.h"
#include "CaptureKit/SharedWork.h"
#include "Platform/WholePixels.h"

#include <QColorSpace>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>

namespace pelmot::AnnotationRenderer {

namespace {

Q_LOGGING_CATEGORY(lcRender, "ua.pelmot.app.annotate")

using Kind = Annotation::Kind;
using platform::wholePixelsAround;
using platform::wholePixelsWithin;

struct DrawOptions {
    bool drawShadow = false;
    bool smoothDrawing = true;
    RenderPurpose purpose = RenderPurpose::canvas;
    // Keeps the marks' blurred shadows between the canvas's frames; none for a file.
    RenderCache* shadows = nullptr;
    // Where shadows are worked out, in device pixels, when not the painter's visible area.
    std::optional<QRect> shadowBounds;
};

DrawOptions drawOptions(RenderPurpose purpose, RenderCache& cache)
{
    return {AnnotateOptions::drawShadow(), AnnotateOptions::smoothDrawing(), purpose,
            purpose == RenderPurpose::canvas ? &cache : nullptr, std::nullopt};
}

QRectF qt(const Rect& r) { return QRectF(r.minX(), r.minY(), r.width(), r.height()); }
QPointF qt(Point p) { return QPointF(p.x, p.y); }

// Draws with the image's y-down rows; Qt images are upright already, so "upright" needs no flip.
void drawImageUpright(QPainter& painter, const QRectF& target, const QImage& image)
{
    painter.drawImage(target, image, QRectF(0, 0, image.width(), image.height()));
}

// The part of the painter's device that is worth working on, in device pixels of the world
// transform (the view transform of widgets and images is the identity).
QRectF visibleDeviceRect(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    if (!device)
        return {};
    // Images count their size in pixels, widgets in device-independent units like the painter.
    const double dpr = device->devType() == QInternal::Image ? device->devicePixelRatioF() : 1;
    const QRectF whole(0, 0, device->width() / dpr, device->height() / dpr);
    if (!painter.hasClipping())
        return whole;
    return painter.worldTransform().mapRect(painter.clipBoundingRect()).intersected(whole);
}

double transformScale(const QTransform& transform) { return std::sqrt(std::abs(transform.determinant())); }

// The part of a soft shadow that falls on the painter's visible area, in device pixels, with the
// blur it takes there.
struct ShadowArea {
    QRect area;
    double sigma = 0;
    QPointF deviceOffset;
};

std::optional<ShadowArea> shadowArea(const QPainter& painter, const QRectF& userBounds, double blurRadius,
                                     QPointF offset, const std::optional<QRect>& bounds)
{
    const QTransform world = painter.worldTransform();
    const double sigma = blurRadius / 2 * transformScale(world);
    const QPointF deviceOffset = world.map(offset) - world.map(QPointF(0, 0));
    const double margin = std::ceil(3 * sigma) + 1;
    const QRectF wanted =
        world.mapRect(userBounds).translated(deviceOffset).adjusted(-margin, -margin, margin, margin);
    const QRect area = wholePixelsAround(wanted.intersected(bounds ? QRectF(*bounds) : visibleDeviceRect(painter)));
    if (area.isEmpty())
        return std::nullopt;
    return ShadowArea{area, sigma, deviceOffset};
}

// The shape's coverage, blurred, over `shadow.area`. Larger blurs are worked at a reduced size,
// where they cost less and look the same; the mask is written into `mask`, which must be zeroed
// and of the reduced size (maskSize).
void makeShadowMask(QImage& mask, const QTransform& world, const ShadowArea& shadow, double reduction,
                    const std::function<void(QPainter&)>& paint)
{
    {
        QPainter maskPainter(&mask);
        maskPainter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        maskPainter.setTransform(world *
                                 QTransform::fromTranslate(shadow.deviceOffset.x() - shadow.area.x(),
                                                           shadow.deviceOffset.y() - shadow.area.y()) *
                                 QTransform::fromScale(1 / reduction, 1 / reduction));
        paint(maskPainter);
    }
    ImageFilters::blurAlphaMask(mask, shadow.sigma / reduction);
}

// What casts a shadow: the bounds of its paint, how far the shadow is blurred and moved, and the
// paint whose coverage the shadow takes.
struct ShadowShape {
    QRectF bounds;
    double blurRadius = 0;
    QPointF offset;
    std::function<void(QPainter&)> paint;
};

double maskReduction(const ShadowArea& shadow) { return std::max(1.0, std::floor(shadow.sigma / 2.5)); }

QSize maskSize(const ShadowArea& shadow)
{
    const double reduction = maskReduction(shadow);
    return QSize(int(std::ceil(shadow.area.width() / reduction)), int(std::ceil(shadow.area.height() / reduction)));
}

// A mask of its own, for keeping; null when the bitmap cannot be made.
QImage newShadowMask(const QTransform& world, const ShadowArea& shadow, const std::function<void(QPainter&)>& paint)
{
    QImage mask(maskSize(shadow), QImage::Format_Alpha8);
    if (!mask.isNull()) {
        mask.fill(0);
        makeShadowMask(mask, world, shadow, maskReduction(shadow), paint);
    }
    return mask;
}

RenderCache::ShadowKey shadowKey(const Annotation& mark, long long number, double s, const DrawOptions& options,
                                 const QTransform& world, const ShadowArea& shadow)
{
    // A part of a picture drawn apart shifts world and area by the same whole pixels; the
    // difference of the two then carries that shift's rounding, which a 1/256 pixel step absorbs.
    const auto step = [](double v) { return std::round(v * 256) / 256; };
    const QTransform toMask = world * QTransform::fromTranslate(-shadow.area.x(), -shadow.area.y());
    return {.mark = mark,
            .number = number,
            .scale = s,
            .smoothDrawing = options.smoothDrawing,
            .toMask = QTransform(toMask.m11(), toMask.m12(), toMask.m13(), toMask.m21(), toMask.m22(), toMask.m23(),
                                 step(toMask.dx()), step(toMask.dy()), toMask.m33()),
            .area = shadow.area.size()};
}

// A soft shadow of what `shape` paints: its coverage is drawn into an alpha mask, blurred and laid
// down in black before the shape. A mark's mask is kept in `options.shadows` under everything it
// depends on, so a redraw blurs only the marks that changed; other masks use memory kept per
// thread, because they are made again on every frame.
void drawShadow(QPainter& painter, const ShadowShape& shape, double alpha, const DrawOptions& options = {},
                const Annotation* mark = nullptr, long long number = 0, double s = 1)
{
    const std::optional<ShadowArea> shadow =
        shadowArea(painter, shape.bounds, shape.blurRadius, shape.offset, options.shadowBounds);
    if (!shadow)
        return;
    const QTransform world = painter.worldTransform();
    const QSize size = maskSize(*shadow);

    QImage mask;
    if (options.shadows && mark) {
        const RenderCache::ShadowKey key = shadowKey(*mark, number, s, options, world, *shadow);
        mask = options.shadows->shadowMask(key);
        if (mask.isNull()) {
            mask = newShadowMask(world, *shadow, shape.paint);
            options.shadows->keepShadowMask(key, mask);
        }
    } else {
        const qsizetype stride = (qsizetype(size.width()) + 3) & ~qsizetype(3);
        thread_local std::vector<uchar> buffer;
        if (qsizetype(buffer.size()) < stride * size.height())
            buffer.resize(std::size_t(stride * size.height()));
        std::fill_n(buffer.begin(), stride * size.height(), uchar(0));
        mask = QImage(buffer.data(), size.width(), size.height(), stride, QImage::Format_Alpha8);
        makeShadowMask(mask, world, *shadow, maskReduction(*shadow), shape.paint);
    }
    if (mask.isNull())
        return;

    painter.save();
    painter.setWorldTransform(QTransform());
    painter.setOpacity(painter.opacity() * alpha);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // An alpha-only image draws as black with that alpha.
    painter.drawImage(QRectF(shadow->area), mask, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.restore();
}

// ---- background card

void drawFill(const BackgroundFill& fill, const QRectF& r, QPainter& painter)
{
    if (const AnnotationColor* color = fill.asColor()) {
        painter.fillRect(r, color->qColor());
        return;
    }
    if (const int* index = fill.asGradient()) {
        const auto& gradients = BackgroundGradient::builtIn();
        const BackgroundGradient& gradient =
            gradients[std::size_t(std::clamp(*index, 0, int(gradients.size()) - 1))];
        if (gradient.colors.empty())
            return;
        const double theta = gradient.angle * M_PI / 180;
        const double dx = std::cos(theta) * r.width() * 0.5, dy = std::sin(theta) * r.height() * 0.5;
        QLinearGradient linear(r.center().x() - dx, r.center().y() - dy, r.center().x() + dx, r.center().y() + dy);
        linear.setSpread(QGradient::PadSpread);
        const std::size_t n = gradient.colors.size();
        for (std::size_t i = 0; i < n; ++i)
            linear.setColorAt(n == 1 ? 0 : double(i) / double(n - 1), gradient.colors[i].qColor());
        painter.fillRect(r, linear);
        return;
    }
    if (const AnnotationImageRef* picture = fill.asImage()) {
        if (!*picture || (*picture)->image().isNull())
            return;
        const QImage& image = (*picture)->image();
        const double f = std::max(r.width() / image.width(), r.height() / image.height());
        QRectF d(0, 0, image.width() * f, image.height() * f);
        d.moveCenter(r.center());
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        drawImageUpright(painter, d, image);
        painter.restore();
    }
}

// ---- marks

// How far a mark's paint can reach beyond its bounds: strokes, arrow heads, halos, square caps.
Rect paintedBounds(const Annotation& mark, double s)
{
    const double w = std::max(mark.style.lineWidth * s, 0.5);
    double reach = w + std::max(4.2 * w, 14.0) * 0.6;
    if (mark.kind == Kind::highlighter)
        reach += mark.highlighterWidth(s);
    if (mark.kind == Kind::text)
        reach += 0.15 * mark.style.fontSize * s;
    return mark.bounds(s).insetBy(-reach, -reach);
}

// The painted bounds with the shadow's blur and offset.
Rect reachInImage(const Annotation& mark, double s, bool shadow)
{
    const double shadowReach = shadow ? 5 * s * 1.5 + 1.5 * s : 0;
    return paintedBounds(mark, s).insetBy(-shadowReach, -shadowReach);
}

void drawArrow(const Annotation& mark, double w, QPainter& painter)
{
    const Point s = mark.start, e = mark.end;
    const auto segment = [&](Point a, Point b) { painter.drawLine(qt(a), qt(b)); };
    painter.setBrush(painter.pen().color());
    switch (mark.style.arrowStyle) {
    case ArrowStyle::tapered:
        painter.fillPath(ArrowPath::tapered(s, e, w), painter.pen().color());
        break;
    case ArrowStyle::lineHead:
        segment(s, ArrowPath::shaftEnd(e, s, w));
        painter.fillPath(ArrowPath::head(e, s, w), painter.pen().color());
        break;
    case ArrowStyle::openHead: {
        segment(s, e);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(ArrowPath::chevron(e, s, w));
        break;
    }
    case ArrowStyle::doubleHeaded: {
        const Point m{(s.x + e.x) / 2, (s.y + e.y) / 2};
        segment(ArrowPath::shaftEnd(s, m, w), ArrowPath::shaftEnd(e, m, w));
        QPainterPath heads = ArrowPath::head(e, s, w);
        heads.addPath(ArrowPath::head(s, e, w));
        heads.setFillRule(Qt::WindingFill);
        painter.fillPath(heads, painter.pen().color());
        break;
    }
    }
}

QRectF counterCircle(const Annotation& mark, double s)
{
    const double rc = (mark.style.lineWidth + 10) * s;
    return QRectF(mark.start.x - rc, mark.start.y - rc, 2 * rc, 2 * rc);
}

std::optional<ShadowShape> markShadow(const Annotation& mark, long long number, double s, const DrawOptions& options);

void drawCounter(const Annotation& mark, long long number, double s, double w, const QColor& c,
                 const DrawOptions& options, QPainter& painter)
{
    const double rc = (mark.style.lineWidth + 10) * s;
    const QRectF circle = counterCircle(mark, s);
    if (mark.pointer && std::hypot(mark.pointer->x - mark.start.x, mark.pointer->y - mark.start.y) > rc) {
        // Drawn first, so that the badge covers the arrow's root.
        const double aw = std::max(0.8 * w, 1.0);
        painter.drawLine(qt(mark.start), qt(ArrowPath::shaftEnd(*mark.pointer, mark.start, aw)));
        painter.fillPath(ArrowPath::head(*mark.pointer, mark.start, aw), c);
    }
    QPainterPath badge;
    badge.addEllipse(circle);
    if (const std::optional<ShadowShape> shape = markShadow(mark, number, s, options))
        drawShadow(painter, *shape, 0.35, options, &mark, number, s);
    painter.fillPath(badge, c);

    const double ring = std::max(0.12 * rc, 1.0);
    painter.setPen(QPen(Qt::white, ring));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(0.06 * rc, 0.06 * rc, -0.06 * rc, -0.06 * rc));

    const QString label = CounterStyles::label(mark.style.counterStyle, number);
    constexpr double factors[] = {1.05, 0.85, 0.66};
    const qsizetype length = label.size();
    const double factor = length >= 1 && length <= 3 ? factors[length - 1] : 0.52;
    // Centred on the visible glyphs rather than the typographic box, so digits sit in the middle.
    QPainterPath glyphs = TextLayout::glyphPath(label, rc * factor, Point{0, 0});
    const QRectF box = glyphs.boundingRect();
    // A long label (26000000, a 19-digit number) shrinks to stay inside the ring, where the
    // badge's bounds and its hit area are; short ones keep the size their length gives them.
    const double room = 2 * (0.94 * rc - ring);
    const double shrink = box.width() > room ? room / box.width() : 1.0;
    glyphs = QTransform()
                 .translate(mark.start.x, mark.start.y)
                 .scale(shrink, shrink)
                 .translate(-box.center().x(), -box.center().y())
                 .map(glyphs);
    painter.fillPath(glyphs, mark.style.color.contrasting().qColor());
}

void paintMark(const Annotation& mark, long long number, double s, const DrawOptions& options, QPainter& painter)
{
    const QColor c = mark.style.color.qColor();
    const double w = std::max(mark.style.lineWidth * s, 0.5);
    const QRectF r = qt(mark.rect());
    painter.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const auto pencilPath = [&] {
        return options.smoothDrawing ? PencilPath::smooth(mark.points) : PencilPath::polyline(mark.points);
    };
    switch (mark.kind) {
    case Kind::rectangle:
    case Kind::filledRectangle: {
        const double radius = std::min({0.6 * w, r.width() / 2, r.height() / 2});
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        if (mark.kind == Kind::rectangle)
            painter.drawPath(path);
        else
            painter.fillPath(path, c);
        break;
    }
    case Kind::ellipse:
        painter.drawEllipse(r);
        break;
    case Kind::line:
        painter.drawLine(qt(mark.start), qt(mark.end));
        break;
    case Kind::arrow:
        drawArrow(mark, w, painter);
        break;
    case Kind::text:
        TextLayout::draw(mark.text, mark.style, s, mark.start, painter);
        break;
    case Kind::pixelate:
    case Kind::spotlight:
        break;
    case Kind::counter:
        drawCounter(mark, number, s, w, c, options, painter);
        break;
    case Kind::pencil:
        painter.drawPath(pencilPath());
        break;
    case Kind::redact:
        painter.fillRect(r, Qt::black);
        break;
    case Kind::image:
        if (mark.image && !mark.image->image().isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            drawImageUpright(painter, r, mark.image->image());
        }
        break;
    case Kind::highlighter: {
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        QColor h = c;
        h.setAlphaF(float(c.alphaF() * Annotation::highlighterOpacity));
        if (mark.isFreehand()) {
            painter.setPen(QPen(h, s * (3 * mark.style.lineWidth + 6), Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
            painter.drawPath(pencilPath());
        } else {
            const double radius = std::min({2 * s, r.width() / 2, r.height() / 2});
            QPainterPath path;
            path.addRoundedRect(r, radius, radius);
            painter.fillPath(path, h);
        }
        break;
    }
    }
}

bool castsShadow(Kind kind)
{
    switch (kind) {
    case Kind::rectangle:
    case Kind::filledRectangle:
    case Kind::ellipse:
    case Kind::line:
    case Kind::arrow:
    case Kind::text:
    case Kind::pencil: return true;
    default: return false;
    }
}

// The shadow of a mark that casts one: a counter's badge always, other shapes with the shadow
// switch on. The paint refers to `mark`, which must outlive it.
std::optional<ShadowShape> markShadow(const Annotation& mark, long long number, double s, const DrawOptions& options)
{
    if (mark.kind == Kind::counter) {
        const QRectF circle = counterCircle(mark, s);
        const QColor c = mark.style.color.qColor();
        return ShadowShape{circle, 3 * s, QPointF(0, 0), [circle, c](QPainter& p) {
                               QPainterPath badge;
                               badge.addEllipse(circle);
                               p.fillPath(badge, c);
                           }};
    }
    if (!options.drawShadow || !castsShadow(mark.kind))
        return std::nullopt;
    // 1.5 points below the shape on the y-down canvas.
    return ShadowShape{qt(paintedBounds(mark, s)), 5 * s, QPointF(0, 1.5 * s),
                       [&mark, number, s, options](QPainter& p) { paintMark(mark, number, s, options, p); }};
}

void drawMark(const Annotation& mark, long long number, double s, const DrawOptions& options, QPainter& painter)
{
    painter.save();
    if (mark.kind != Kind::counter) {
        if (const std::optional<ShadowShape> shape = markShadow(mark, number, s, options))
            drawShadow(painter, *shape, 0.35, options, &mark, number, s);
    }
    paintMark(mark, number, s, options, painter);
    painter.restore();
}

} // namespace

// The kept shadows that the marks in [first, last) need and the cache lacks, as after a zoom,
// with what making each takes.
struct ShadowsInProgress::Work {
    struct Job {
        RenderCache::ShadowKey key;
        ShadowShape shape;
        ShadowArea area;
        QImage mask;
    };
    std::vector<Job> jobs;
    QTransform world;
    RenderCache* cache = nullptr;
    std::optional<SharedWork> made;

    void make(Job& job) const { job.mask = newShadowMask(world, job.area, job.shape.paint); }
    void keep()
    {
        for (const Job& job : jobs)
            cache->keepShadowMask(job.key, job.mask);
        jobs.clear();
    }
};

namespace {

std::unique_ptr<ShadowsInProgress::Work> missingShadows(const AnnotationDocument& document, std::size_t first,
                                                        std::size_t last, const QRectF& visible,
                                                        const QHash<QUuid, long long>& numbers,
                                                        const DrawOptions& options, const QPainter& painter)
{
    auto work = std::make_unique<ShadowsInProgress::Work>();
    if (!options.shadows)
        return work;
    work->world = painter.worldTransform();
    work->cache = options.shadows;
    const double s = document.pointScale;
    for (std::size_t i = first; i < last; ++i) {
        const Annotation& mark = document.items[i];
        if (!qt(reachInImage(mark, s, options.drawShadow)).intersects(visible))
            continue;
        const long long number = numbers.value(mark.id, 0);
        std::optional<ShadowShape> shape = markShadow(mark, number, s, options);
        if (!shape)
            continue;
        const std::optional<ShadowArea> area =
            shadowArea(painter, shape->bounds, shape->blurRadius, shape->offset, options.shadowBounds);
        if (!area)
            continue;
        RenderCache::ShadowKey key = shadowKey(mark, number, s, options, work->world, *area);
        if (options.shadows->shadowMask(key).isNull())
            work->jobs.push_back({std::move(key), std::move(*shape), *area, {}});
    }
    return work;
}

// Makes side by side, on every core, the kept shadows that the marks in [first, last) need and
// the cache lacks, so that drawing them finds every one; a single one is left to the drawing.
void prepareShadows(const AnnotationDocument& document, std::size_t first, std::size_t last, const QRectF& visible,
                    const QHash<QUuid, long long>& numbers, const DrawOptions& options, QPainter& painter)
{
    auto work = missingShadows(document, first, last, visible, numbers, options, painter);
    if (work->jobs.size() >= 2)
        ShadowsInProgress(std::move(work)).finish();
}

// ---- content in image pixels

QImage filteredCopy(const AnnotationDocument& document, ObscureStyle style, RenderCache& cache)
{
    const double s = document.pointScale;
    return style == ObscureStyle::blur ? cache.blurred(document.baseImage, std::round(12 * s))
                                       : cache.pixelated(document.baseImage, std::max(6, int(std::round(10 * s))));
}

void drawObscured(const AnnotationDocument& document, const QRectF& visible, RenderCache& cache,
                  const DrawOptions& options, QPainter& painter)
{
    std::optional<QImage> pixelated, blurred;
    for (const Annotation& mark : document.items) {
        if (mark.kind != Kind::pixelate)
            continue;
        const QRectF r = qt(mark.rect());
        if (!r.intersects(visible))
            continue;
        const bool blur = mark.style.obscureStyle == ObscureStyle::blur;
        std::optional<QImage>& copy = blur ? blurred : pixelated;
        if (!copy)
            copy = filteredCopy(document, mark.style.obscureStyle, cache);
        if (copy->isNull()) {
            if (options.purpose == RenderPurpose::canvas)
                continue;
            // A file must never carry the pixels the mark hides.
            qCWarning(lcRender, "obscured region filled opaquely: its filtered copy could not be made");
            painter.fillRect(r, Qt::black);
            continue;
        }
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
        painter.drawImage(QPointF(0, 0), *copy);
        painter.restore();
    }
}

void drawSpotlights(const AnnotationDocument& document, const Rect& crop, QPainter& painter)
{
    const double s = document.pointScale;
    QPainterPath holes;
    holes.setFillRule(Qt::WindingFill);
    bool any = false;
    for (const Annotation& mark : document.items) {
        if (mark.kind != Kind::spotlight)
            continue;
        any = true;
        const QRectF r = qt(mark.rect());
        if (mark.style.spotlightShape == SpotlightShape::ellipse) {
            holes.addEllipse(r);
        } else {
            const double radius = std::min({6 * s, r.width() / 2, r.height() / 2});
            holes.addRoundedRect(r, radius, radius);
        }
    }
    if (!any)
        return;
    // One dimming with every shape punched out, so overlapping spotlights never dim twice.
    QPainterPath dimming;
    dimming.addRect(qt(crop));
    painter.fillPath(dimming.subtracted(holes.simplified()), QColor::fromRgbF(0, 0, 0, 0.5f));
}

// The marks with an index in [first, last), in image pixels; those whose paint misses `visible`
// are skipped.
void drawMarksBetween(const AnnotationDocument& document, std::size_t first, std::size_t last,
                      const QRectF& visible, const DrawOptions& options, QPainter& painter)
{
    const QHash<QUuid, long long> numbers = document.counterNumbers();
    const double s = document.pointScale;
    last = std::min(last, document.items.size());
    prepareShadows(document, first, last, visible, numbers, options, painter);
    for (std::size_t i = first; i < last; ++i) {
        const Annotation& mark = document.items[i];
        if (!qt(reachInImage(mark, s, options.drawShadow)).intersects(visible))
            continue;
        drawMark(mark, numbers.value(mark.id, 0), s, options, painter);
    }
}

QRectF clipBounds(const QPainter& painter)
{
    return painter.hasClipping() ? painter.clipBoundingRect() : QRectF(-1e9, -1e9, 2e9, 2e9);
}

// What lies under every mark, in image pixels: the image, its obscured regions and spotlights.
void drawUnderContent(const AnnotationDocument& document, const Rect& crop, RenderCache& cache,
                      const DrawOptions& options, QPainter& painter)
{
    drawImageUpright(painter, QRectF(0, 0, document.baseImage.width(), document.baseImage.height()),
                     document.baseImage);
    drawObscured(document, clipBounds(painter), cache, options, painter);
    drawSpotlights(document, crop, painter);
}

// Moves the origin so that the content is drawn in image pixels, the crop at the image rectangle.
void moveToContent(const RenderLayout& layout, QPainter& painter)
{
    painter.translate(layout.imageRect.minX() - layout.crop.minX(), layout.imageRect.minY() - layout.crop.minY());
}

void drawContentClipped(const AnnotationDocument& document, const RenderLayout& layout, RenderCache& cache,
                        const DrawOptions& options, QPainter& painter)
{
    moveToContent(layout, painter);
    drawUnderContent(document, layout.crop, cache, options, painter);
    drawMarksBetween(document, 0, document.items.size(), clipBounds(painter), options, painter);
}

// The card's rounded corners cut into the image. Clip paths are not antialiased, so the image is
// drawn with a plain rectangular clip that leaves out the four corner squares (the main region),
// and each corner is drawn into a small layer whose outside is cleared with an antialiased edge.
// The squares are whole pixels of the device: at a fractional pixel ratio, or where a widget
// stands at a fraction of a pixel in its window, a square's edges in device-independent units fall
// inside pixels, which the clip leaves out and a layer would cover only in part, and the card
// under the image would show there.
struct CardCut {
    RenderLayout layout;
    double radius = 0;
    // From device-independent units to the device's pixels.
    QTransform toPixels;
    // In the device's pixels.
    QRegion mainRegion;
    std::vector<QRect> corners;
    // Where the picture covers the card, the card is laid under it only in the pixels it covers
    // wholly (in the device's pixels; empty where the card shows around the picture). Both edges
    // are antialiased alike, so a pixel they cover in part would take the card's share and the
    // picture's over it, and the card would show there as a dark line along the picture.
    QRect cardUnderPicture;
};

// Whether the picture lies over the whole card, which then shows only through the picture's
// transparent parts and as its shadow.
bool pictureCoversCard(const RenderLayout& layout) { return layout.imageRect == layout.cardRect; }

// The card's colour: the picture's near its corner when the card shows as a margin around it,
// black otherwise.
QColor cardColor(const AnnotationDocument& document, const RenderLayout& layout, RenderCache& cache)
{
    if (document.background.inset <= 0)
        return Qt::black;
    const Rect& crop = layout.crop;
    return cache.edgeColor(document.baseImage,
                           Point{crop.minX() + std::min(1.0, crop.width() - 1), crop.minY() + std::min(1.0, crop.height() - 1)});
}

// Lays the card's colour under the picture where the cut says, `fromPixels` taking the device's
// pixels to the painter's units.
void layCardUnderPicture(const AnnotationDocument& document, const CardCut& cut, const QTransform& fromPixels,
                         RenderCache& cache, QPainter& painter)
{
    if (cut.cardUnderPicture.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setWorldTransform(fromPixels);
    painter.fillRect(cut.cardUnderPicture, cardColor(document, cut.layout, cache));
    painter.restore();
}

CardCut cardCut(const AnnotationDocument& document, const QPainter& painter)
{
    CardCut cut;
    cut.layout = layout(document);
    const QRectF card = qt(cut.layout.cardRect);
    if (document.background.isEnabled) {
        cut.radius = std::min(std::min(card.width(), card.height()) * 0.5,
                              std::max(document.background.cornerRadius * document.pointScale, 0.0));
    }
    const QTransform toDevice = painter.deviceTransform();
    cut.toPixels = painter.worldTransform().inverted() * toDevice;
    const QRectF image = qt(cut.layout.imageRect);
    const QRect deviceImage =
        wholePixelsAround(toDevice.mapRect(image).intersected(cut.toPixels.mapRect(visibleDeviceRect(painter))));
    cut.mainRegion = QRegion(deviceImage);
    if (document.background.isEnabled && pictureCoversCard(cut.layout))
        cut.cardUnderPicture = wholePixelsWithin(toDevice.mapRect(image)) & deviceImage;
    if (cut.radius > 0) {
        const double radius = cut.radius;
        const QRectF squares[] = {
            QRectF(card.left(), card.top(), radius, radius),
            QRectF(card.right() - radius, card.top(), radius, radius),
            QRectF(card.left(), card.bottom() - radius, radius, radius),
            QRectF(card.right() - radius, card.bottom() - radius, radius, radius),
        };
        for (const QRectF& square : squares) {
            const QRect device = wholePixelsAround(toDevice.mapRect(square.intersected(image))).intersected(deviceImage);
            if (device.isEmpty())
                continue;
            cut.mainRegion -= device;
            cut.corners.push_back(device);
        }
    }
    return cut;
}

// Where the marks' shadows are worked out when not over the painter's visible area: no further
// than the image reaches, where a drawing of the whole picture clips them.
std::optional<QRect> marksShadowBounds(const std::optional<QRect>& bounds, const CardCut& cut, const QPainter& painter)
{
    if (!bounds)
        return std::nullopt;
    return *bounds & painter.worldTransform().mapRect(qt(cut.layout.imageRect)).toAlignedRect();
}

// Runs `paint` in image pixels, clipped to the main region.
void inMainRegion(const CardCut& cut, QPainter& painter, const std::function<void()>& paint)
{
    const QTransform world = painter.worldTransform();
    painter.save();
    painter.setWorldTransform(cut.toPixels.inverted());
    painter.setClipRegion(cut.mainRegion, Qt::IntersectClip);
    painter.setWorldTransform(world);
    moveToContent(cut.layout, painter);
    paint();
    painter.restore();
}

void drawCornerLayers(const AnnotationDocument& document, const CardCut& cut, RenderCache& cache,
                      const DrawOptions& options, QPainter& painter)
{
    const QTransform world = painter.worldTransform();
    QPainterPath rounded;
    rounded.addRoundedRect(qt(cut.layout.cardRect), cut.radius, cut.radius);
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QTransform fromPixels = cut.toPixels.inverted();
    for (const QRect& pixels : cut.corners) {
        const QPointF at = fromPixels.map(QPointF(pixels.topLeft()));
        QImage layer(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        if (layer.isNull())
            continue;
        layer.setDevicePixelRatio(dpr);
        layer.fill(Qt::transparent);
        {
            QPainter layerPainter(&layer);
            layerPainter.setRenderHints(painter.renderHints());
            layCardUnderPicture(document, cut,
                                QTransform::fromTranslate(-pixels.x(), -pixels.y()) * QTransform::fromScale(1 / dpr, 1 / dpr),
                                cache, layerPainter);
            const QTransform toLayer = world * QTransform::fromTranslate(-at.x(), -at.y());
            layerPainter.setTransform(toLayer);
            layerPainter.setClipRect(qt(cut.layout.imageRect));
            drawContentClipped(document, cut.layout, cache, options, layerPainter);
            layerPainter.setTransform(toLayer);
            layerPainter.setClipping(false);
            layerPainter.setRenderHint(QPainter::Antialiasing);
            layerPainter.setCompositionMode(QPainter::CompositionMode_Clear);
            QPainterPath outside;
            outside.addRect(world.inverted().mapRect(fromPixels.mapRect(QRectF(pixels))).adjusted(-1, -1, 1, 1));
            layerPainter.fillPath(outside.subtracted(rounded), Qt::black);
        }
        painter.save();
        painter.setWorldTransform(QTransform());
        // Pixel for pixel: smoothing would blend the layer's edges with what lies under them.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(at, layer);
        painter.restore();
    }
}

// The fill around the card, the card's shadow and the card itself.
void drawCard(const AnnotationDocument& document, const CardCut& cut, RenderCache& cache, QPainter& painter,
              const std::optional<QRect>& shadowBounds = std::nullopt)
{
    const BackgroundSettings& bg = document.background;
    if (!bg.isEnabled)
        return;
    const double s = document.pointScale;
    drawFill(bg.fill, QRectF(0, 0, cut.layout.canvasSize.width, cut.layout.canvasSize.height), painter);
    const QRectF card = qt(cut.layout.cardRect);
    QPainterPath cardPath;
    cardPath.addRoundedRect(card, cut.radius, cut.radius);
    if (bg.shadow > 0) {
        drawShadow(painter, {card, s * bg.shadow * 40, QPointF(0, 0), [&](QPainter& p) { p.fillPath(cardPath, Qt::black); }},
                   std::min(bg.shadow, 1.0) * 0.35 + 0.25, DrawOptions{.shadowBounds = shadowBounds});
    }
    if (!pictureCoversCard(cut.layout))
        painter.fillPath(cardPath, cardColor(document, cut.layout, cache));
}

// Runs `paint` with the state every drawing starts from, and the card's cut as the painter is now.
void withCanvasState(const AnnotationDocument& document, QPainter& painter,
                     const std::function<void(const CardCut&)>& paint)
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    paint(cardCut(document, painter));
    painter.restore();
}

// Runs `paint` with the painter and the options the marks are drawn with.
void asMarksAreDrawn(const AnnotationDocument& document, QPainter& painter, RenderCache& cache,
                     const std::optional<QRect>& shadowBounds, const std::function<void(const DrawOptions&)>& paint)
{
    DrawOptions options = drawOptions(RenderPurpose::canvas, cache);
    withCanvasState(document, painter, [&](const CardCut& cut) {
        options.shadowBounds = marksShadowBounds(shadowBounds, cut, painter);
        inMainRegion(cut, painter, [&] { paint(options); });
    });
}

} // namespace

RenderLayout layout(const AnnotationDocument& document)
{
    const Rect crop = document.effectiveCrop();
    const double w = crop.width(), h = crop.height();
    const BackgroundSettings& bg = document.background;
    if (!bg.isEnabled)
        return {Size{w, h}, Rect(0, 0, w, h), Rect(0, 0, w, h), crop};
    const double s = document.pointScale;
    const double p = roundHalfAwayFromZero(std::max(bg.padding, 0.0) * s);
    const double i = roundHalfAwayFromZero(std::max(bg.inset, 0.0) * s);
    const Size cardSize{w + 2 * i, h + 2 * i};
    const Size canvas{cardSize.width + 2 * p, cardSize.height + 2 * p};
    const int column = BackgroundAlignments::column(bg.alignment);
    const int row = BackgroundAlignments::row(bg.alignment);
    const Rect card(roundHalfAwayFromZero(2 * p * column / 2), roundHalfAwayFromZero(2 * p * row / 2), cardSize.width,
                    cardSize.height);
    return {canvas, card, card.insetBy(i, i), crop};
}

void draw(const AnnotationDocument& document, QPainter& painter, RenderCache& cache, RenderPurpose purpose)
{
    const DrawOptions options = drawOptions(purpose, cache);
    withCanvasState(document, painter, [&](const CardCut& cut) {
        drawCard(document, cut, cache, painter);
        inMainRegion(cut, painter, [&] {
            layCardUnderPicture(document, cut, cut.toPixels.inverted(), cache, painter);
            drawUnderContent(document, cut.layout.crop, cache, options, painter);
            drawMarksBetween(document, 0, document.items.size(), clipBounds(painter), options, painter);
        });
        drawCornerLayers(document, cut, cache, options, painter);
    });
}

void drawUnderMarks(const AnnotationDocument& document, QPainter& painter, RenderCache& cache,
                    const std::optional<QRect>& shadowBounds)
{
    const DrawOptions options = drawOptions(RenderPurpose::canvas, cache);
    withCanvasState(document, painter, [&](const CardCut& cut) {
        drawCard(document, cut, cache, painter, shadowBounds);
        inMainRegion(cut, painter, [&] {
            layCardUnderPicture(document, cut, cut.toPixels.inverted(), cache, painter);
            drawUnderContent(document, cut.layout.crop, cache, options, painter);
        });
    });
}

void drawMarks(const AnnotationDocument& document, std::size_t first, std::size_t last, QPainter& painter,
               RenderCache& cache, const std::optional<QRect>& shadowBounds)
{
    asMarksAreDrawn(document, painter, cache, shadowBounds, [&](const DrawOptions& options) {
        drawMarksBetween(document, first, last, clipBounds(painter), options, painter);
    });
}

ShadowsInProgress::ShadowsInProgress(std::unique_ptr<Work> work) : m_work(std::move(work))
{
    if (m_work->jobs.empty())
        return;
    Work* w = m_work.get();
    w->made.emplace(int(w->jobs.size()), [w](int i) { w->make(w->jobs[std::size_t(i)]); });
}
ShadowsInProgress::ShadowsInProgress(ShadowsInProgress&&) noexcept = default;
ShadowsInProgress::~ShadowsInProgress() { finish(); }

void ShadowsInProgress::finish()
{
    if (!m_work)
        return;
    if (m_work->made)
        m_work->made->finish();
    m_work->keep();
    m_work.reset();
}

ShadowsInProgress startShadows(const AnnotationDocument& document, std::size_t first, std::size_t last,
                               QPainter& painter, RenderCache& cache, const std::optional<QRect>& shadowBounds)
{
    std::unique_ptr<ShadowsInProgress::Work> work;
    // The painter as drawMarks sets it up, so that the masks are the ones it looks for.
    asMarksAreDrawn(document, painter, cache, shadowBounds, [&](const DrawOptions& options) {
        work = missingShadows(document, first, std::min(last, document.items.size()), clipBounds(painter),
                              document.counterNumbers(), options, painter);
    });
    return ShadowsInProgress(std::move(work));
}

void makeFilteredCopies(const AnnotationDocument& document, RenderCache& cache)
{
    for (const ObscureStyle style : StyleCases<ObscureStyle>::allCases) {
        const bool used = std::any_of(document.items.begin(), document.items.end(), [&](const Annotation& mark) {
            return mark.kind == Kind::pixelate && mark.style.obscureStyle == style;
        });
        if (used)
            filteredCopy(document, style, cache);
    }
}

void drawCorners(const AnnotationDocument& document, QPainter& painter, RenderCache& cache)
{
    const DrawOptions options = drawOptions(RenderPurpose::canvas, cache);
    withCanvasState(document, painter,
                    [&](const CardCut& cut) { drawCornerLayers(document, cut, cache, options, painter); });
}

Rect markReach(const AnnotationDocument& document, const Annotation& mark)
{
    const RenderLayout layout_ = layout(document);
    return layout_.canvasRect(reachInImage(mark, document.pointScale, AnnotateOptions::drawShadow()));
}

QImage render(const AnnotationDocument& document, RenderCache& cache)
{
    const RenderLayout layout_ = layout(document);
    const int width = int(layout_.canvasSize.width);
    const int height = int(layout_.canvasSize.height);
    if (width <= 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    const QColorSpace own = document.baseImage.colorSpace();
    // Every colour space this Qt knows is an RGB one.
    image.setColorSpace(own.isValid() ? own : QColorSpace(QColorSpace::SRgb));
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(document, painter, cache, RenderPurpose::file);
    painter.end();
    return image;
}

QImage render(const AnnotationDocument& document)
{
    RenderCache cache;
    return render(document, cache);
}

} // namespace pelmot::AnnotationRenderer
