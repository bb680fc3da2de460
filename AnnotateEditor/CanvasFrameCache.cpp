#include "AnnotateEditor/CanvasFrameCache.h"

#include "AnnotateEditor/AnnotateOptions.h"
#include "AnnotateEditor/AnnotationRenderer.h"
#include "CaptureKit/SharedWork.h"
#include "Platform/WholePixels.h"

#include <QPaintDevice>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <utility>

namespace pelmot {

namespace {
using Kind = Annotation::Kind;
using platform::wholePixelsAround;
using platform::wholePixelsWithin;

bool drawnUnderMarks(const Annotation& mark) { return mark.kind == Kind::pixelate || mark.kind == Kind::spotlight; }

// The part of the device that shows the canvas, in device pixels of the world transform.
QRect visibleDeviceRect(const QPainter& painter, const AnnotationDocument& document)
{
    const QPaintDevice* device = painter.device();
    // Images count their size in pixels, widgets in device-independent units like the painter.
    const double dpr = device->devType() == QInternal::Image ? device->devicePixelRatioF() : 1;
    QRect shown(0, 0, int(std::ceil(device->width() / dpr)), int(std::ceil(device->height() / dpr)));
    if (painter.hasClipping())
        shown &= wholePixelsAround(painter.worldTransform().mapRect(painter.clipBoundingRect()));
    const Size canvas = AnnotationRenderer::layout(document).canvasSize;
    return shown & wholePixelsAround(painter.worldTransform().mapRect(QRectF(0, 0, canvas.width, canvas.height)));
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

// Draws a kept picture at `origin`, in the device's units. One that covers its area is copied
// rather than blended, but only over the device pixels the canvas covers wholly: where its edges
// fall inside pixels, as at a fractional pixel ratio, those pixels hold the canvas in part, and
// what lies around the canvas must show through the rest.
void drawKept(const AnnotationDocument& document, const QImage& picture, QPointF origin, QPainter& painter)
{
    const QTransform world = painter.worldTransform();
    painter.save();
    painter.setWorldTransform(QTransform());
    if (coversItsArea(document)) {
        const QTransform toPixels = painter.deviceTransform();
        const Size canvas = AnnotationRenderer::layout(document).canvasSize;
        const QRect covered = wholePixelsWithin((world * toPixels).mapRect(QRectF(0, 0, canvas.width, canvas.height)));
        const QRect spanned = wholePixelsAround(toPixels.mapRect(QRectF(origin, picture.deviceIndependentSize())));
        const auto clipToPixels = [&](const QRegion& pixels) {
            painter.setWorldTransform(toPixels.inverted());
            painter.setClipRegion(pixels, Qt::IntersectClip);
            painter.setWorldTransform(QTransform());
        };
        painter.save();
        clipToPixels(covered);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(origin, picture);
        painter.restore();
        clipToPixels(QRegion(spanned) - covered);
    }
    painter.drawImage(origin, picture);
    painter.restore();
}

// A picture of `deviceRect` from `origin` on, reusing `kept`'s pixels when it has the size already:
// a new bitmap of a whole view costs its pages' first touch. Null when the bitmap cannot be made.
QImage pictureFor(QImage kept, const QRect& deviceRect, QPointF origin, double devicePixelRatio)
{
    constexpr double slack = 1e-6;
    const QPointF far = (QPointF(deviceRect.topLeft()) + QPointF(deviceRect.width(), deviceRect.height()) - origin) *
                        devicePixelRatio;
    const QSize size(int(std::ceil(far.x() - slack)), int(std::ceil(far.y() - slack)));
    if (kept.size() == size && kept.devicePixelRatio() == devicePixelRatio)
        return kept;
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    if (!picture.isNull())
        picture.setDevicePixelRatio(devicePixelRatio);
    return picture;
}

// Draws into the picture as `world` draws on the device.
void beginOn(QPainter& painter, QImage& picture, const QTransform& world, QPointF origin)
{
    painter.begin(&picture);
    painter.setWorldTransform(world * QTransform::fromTranslate(-origin.x(), -origin.y()));
}

// Moves the picture's pixels by `offset`; where nothing moves in, the old pixels stay.
void shiftPixels(QImage& picture, QPoint offset)
{
    const int width = picture.width(), height = picture.height();
    const int dx = offset.x(), dy = offset.y();
    if (std::abs(dx) >= width || std::abs(dy) >= height)
        return;
    uchar* const bits = picture.bits();
    const qsizetype stride = picture.bytesPerLine();
    const int bytesPerPixel = picture.depth() / 8;
    const std::size_t rowBytes = std::size_t(width - std::abs(dx)) * std::size_t(bytesPerPixel);
    const auto move = [&](int y) {
        std::memmove(bits + qsizetype(y + dy) * stride + std::max(dx, 0) * bytesPerPixel,
                     bits + qsizetype(y) * stride + std::max(-dx, 0) * bytesPerPixel, rowBytes);
    };
    // Rows are moved away from the side they move towards first, so none is overwritten unread.
    if (dy > 0) {
        for (int y = height - 1 - dy; y >= 0; --y)
            move(y);
    } else {
        for (int y = -dy; y < height; ++y)
            move(y);
    }
}

// How far `now` is moved from `was` by whole device pixels, both otherwise the same.
std::optional<QPoint> wholePixelShift(const QTransform& was, const QTransform& now)
{
    if (!was.isAffine() || !now.isAffine() || was.m11() != now.m11() || was.m12() != now.m12() ||
        was.m21() != now.m21() || was.m22() != now.m22())
        return std::nullopt;
    const QPointF shift(now.dx() - was.dx(), now.dy() - was.dy());
    const QPoint whole = shift.toPoint();
    if (std::abs(shift.x() - whole.x()) > 1e-9 || std::abs(shift.y() - whole.y()) > 1e-9)
        return std::nullopt;
    return whole;
}

// A run of whole rows of a picture, a picture of its own over the same pixels, and how to draw
// into it as `world` draws on the device.
struct Band {
    QImage image;
    int firstRow = 0;
    QTransform world;
    // The whole picture, in the band's device pixels: shadows are worked out over it, so that the
    // bands meet without seams.
    QRect wholePicture;
};

// Clears what of `band` lies within two pixels of its picture's edges: where the picture covers its
// area, only there can the drawing leave a pixel partly covered, over what a reused bitmap held.
void clearEdges(Band& band, int pictureHeight)
{
    constexpr int ring = 2;
    QImage& image = band.image;
    const int width = image.width();
    const std::size_t bytesPerPixel = std::size_t(image.depth() / 8);
    uchar* const bits = image.bits();
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = bits + qsizetype(y) * image.bytesPerLine();
        const int row = band.firstRow + y;
        if (row < ring || row >= pictureHeight - ring || width <= 2 * ring) {
            std::memset(line, 0, std::size_t(width) * bytesPerPixel);
            continue;
        }
        std::memset(line, 0, ring * bytesPerPixel);
        std::memset(line + std::size_t(width - ring) * bytesPerPixel, 0, ring * bytesPerPixel);
    }
}

// Paints `picture` in bands side by side, one a core. Bands start at whole device pixels, so a
// fractional pixel ratio paints in one.
void paintInBands(QImage& picture, const QTransform& world, const QRect& deviceRect, QPointF origin,
                  const std::function<void(Band&)>& paint)
{
    const double dpr = picture.devicePixelRatio();
    const int pixelsPerUnit = int(dpr);
    const int height = deviceRect.height();
    const int count = pixelsPerUnit == dpr ? std::clamp(std::min(QThread::idealThreadCount(), height / 64), 1, 32) : 1;
    const int bandHeight = (height + count - 1) / count;
    uchar* const pixels = picture.bits();
    std::vector<Band> bands;
    for (int top = 0; top < height; top += bandHeight) {
        const int firstRow = top * pixelsPerUnit;
        const int rows = count == 1 ? picture.height() : std::min(bandHeight, height - top) * pixelsPerUnit;
        Band band{QImage(pixels + qsizetype(firstRow) * picture.bytesPerLine(), picture.width(), rows,
                         picture.bytesPerLine(), picture.format()),
                  firstRow, world * QTransform::fromTranslate(-origin.x(), -origin.y() - top),
                  QRect(QPoint(0, -top), deviceRect.size())};
        band.image.setDevicePixelRatio(dpr);
        bands.push_back(std::move(band));
    }
    SharedWork::run(int(bands.size()), [&](int i) { paint(bands[std::size_t(i)]); });
}
} // namespace

void CanvasFrameCache::clear() { m_kept = {}; }

QPointF CanvasFrameCache::pictureOrigin(const QRect& deviceRect, const UnderKey& key)
{
    return QPointF(deviceRect.topLeft()) - key.phase;
}

QPointF CanvasFrameCache::phaseOf(const QPainter& painter, const QRect& deviceRect)
{
    constexpr double slack = 1e-6;
    const QTransform toPixels = painter.worldTransform().inverted() * painter.deviceTransform();
    const QPointF start = toPixels.map(QPointF(deviceRect.topLeft()));
    const auto fraction = [&](double v) { return std::max(v - std::floor(v + slack), 0.0); };
    return QPointF(fraction(start.x()) / toPixels.m11(), fraction(start.y()) / toPixels.m22());
}

bool CanvasFrameCache::makeUnder(Pictures& pictures, const AnnotationDocument& document, const UnderKey& key, const QRect& deviceRect,
                                 RenderCache& cache)
{
    pictures.underKey.reset();
    const QPointF origin = pictureOrigin(deviceRect, key);
    QImage picture = pictureFor(std::move(pictures.under.image), deviceRect, origin, key.devicePixelRatio);
    pictures.under = {};
    if (picture.isNull())
        return false;
    AnnotationRenderer::makeFilteredCopies(document, cache);
    // Clearing a whole view's bitmap first costs as much as drawing the picture over it.
    const bool covered = coversItsArea(document);
    const int pictureHeight = picture.height();
    paintInBands(picture, key.world, deviceRect, origin, [&](Band& band) {
        if (covered)
            clearEdges(band, pictureHeight);
        else
            band.image.fill(Qt::transparent);
        QPainter painter(&band.image);
        painter.setWorldTransform(band.world);
        AnnotationRenderer::drawUnderMarks(document, painter, cache, band.wholePicture);
    });
    pictures.under = {deviceRect, std::move(picture)};
    pictures.underKey = key;
    return true;
}

bool CanvasFrameCache::makeWithMarks(Pictures& pictures, const AnnotationDocument& document, std::size_t first, const MarksKey& key,
                                     RenderCache& cache, const std::optional<NewUnder>& under)
{
    pictures.marksKey.reset();
    const QRect deviceRect = under ? under->deviceRect : pictures.under.deviceRect;
    const UnderKey& underKey = under ? under->key : *pictures.underKey;
    const QTransform world = underKey.world;
    const QPointF origin = pictureOrigin(deviceRect, underKey);
    QImage picture = pictureFor(std::move(pictures.withMarks.image), deviceRect, origin, underKey.devicePixelRatio);
    pictures.withMarks = {};
    if (picture.isNull())
        return false;
    const QRect wholePicture(QPoint(0, 0), deviceRect.size());
    {
        // After a zoom every mark's shadow is blurred anew: the pool starts on them before the
        // picture under the marks is drawn.
        QPainter painter;
        beginOn(painter, picture, world, origin);
        AnnotationRenderer::ShadowsInProgress shadows =
            AnnotationRenderer::startShadows(document, 0, first, painter, cache, wholePicture);
        painter.end();
        if (under && !makeUnder(pictures, document, under->key, under->deviceRect, cache))
            return false;
    }
    const QImage& below = pictures.under.image;
    paintInBands(picture, world, deviceRect, origin, [&](Band& band) {
        std::memcpy(band.image.bits(), below.constBits() + qsizetype(band.firstRow) * below.bytesPerLine(),
                    std::size_t(band.image.sizeInBytes()));
        QPainter painter(&band.image);
        painter.setWorldTransform(band.world);
        AnnotationRenderer::drawMarks(document, 0, first, painter, cache, band.wholePicture);
    });
    pictures.withMarks = {deviceRect, std::move(picture)};
    pictures.marksKey = key;
    return true;
}

bool CanvasFrameCache::scroll(const AnnotationDocument& document, std::size_t first, const UnderKey& key,
                              const QRect& deviceRect, RenderCache& cache)
{
    if (!m_kept.underKey || m_kept.under.deviceRect.size() != deviceRect.size() || key.devicePixelRatio != int(key.devicePixelRatio))
        return false;
    const std::optional<QPoint> shift = wholePixelShift(m_kept.underKey->world, key.world);
    UnderKey unmoved = key;
    unmoved.world = m_kept.underKey->world;
    if (!shift || !(unmoved == *m_kept.underKey))
        return false;
    // The kept pictures' place in the device as the view is now.
    const QRect kept = m_kept.under.deviceRect.translated(*shift);
    if (!kept.intersects(deviceRect))
        return false;

    // Marks that reached past the kept pictures' edge had their shadows worked out without what lay
    // beyond it; they are drawn again whole.
    QRegion cut;
    for (std::size_t i = 0; i < first; ++i) {
        const QRect reach = deviceReach(document, document.items[i]);
        if (reach.intersects(m_kept.under.deviceRect) && !m_kept.under.deviceRect.contains(reach))
            cut += reach.translated(*shift);
    }

    const QPoint moved = (kept.topLeft() - deviceRect.topLeft()) * key.devicePixelRatio;
    shiftPixels(m_kept.under.image, moved);
    shiftPixels(m_kept.withMarks.image, moved);
    m_kept.under.deviceRect = deviceRect;
    m_kept.withMarks.deviceRect = deviceRect;
    m_kept.underKey = key;

    const QRegion exposed = QRegion(deviceRect) - kept;
    {
        QPainter painter(&m_kept.under.image);
        painter.setClipRegion(exposed.translated(-deviceRect.topLeft()));
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(m_kept.under.image.rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const QPointF origin = pictureOrigin(deviceRect, key);
        painter.setWorldTransform(key.world * QTransform::fromTranslate(-origin.x(), -origin.y()));
        AnnotationRenderer::drawUnderMarks(document, painter, cache, QRect(QPoint(0, 0), deviceRect.size()));
    }
    redrawChanged(document, first, (exposed + cut) & deviceRect, cache);
    return true;
}

QRect CanvasFrameCache::deviceReach(const AnnotationDocument& document, const Annotation& mark) const
{
    const Rect reach = AnnotationRenderer::markReach(document, mark);
    // Antialiasing and the blur's rounding reach a pixel or two further.
    return m_kept.underKey->world.mapRect(QRectF(reach.minX(), reach.minY(), reach.width(), reach.height()))
        .toAlignedRect()
        .adjusted(-2, -2, 2, 2);
}

std::optional<QRegion> CanvasFrameCache::changedArea(const AnnotationDocument& document, const MarksKey& key) const
{
    if (!m_kept.marksKey || m_kept.marksKey->drawShadow != key.drawShadow || m_kept.marksKey->smoothDrawing != key.smoothDrawing)
        return std::nullopt;
    QHash<QUuid, std::size_t> kept;
    for (std::size_t i = 0; i < m_kept.marksKey->marks.size(); ++i)
        kept.insert(m_kept.marksKey->marks[i].id, i);
    QRegion changed;
    std::optional<std::size_t> previous;
    for (const Annotation& mark : key.marks) {
        const auto found = kept.constFind(mark.id);
        if (found == kept.constEnd()) {
            changed += deviceReach(document, mark);
            continue;
        }
        // A mark that moved up or down the list changes what covers what.
        if (previous && *found < *previous)
            return std::nullopt;
        previous = *found;
        const Annotation& before = m_kept.marksKey->marks[*found];
        if (!(before == mark) ||
            m_kept.marksKey->counterNumbers.value(mark.id) != key.counterNumbers.value(mark.id)) {
            changed += deviceReach(document, before);
            changed += deviceReach(document, mark);
        }
        kept.erase(found);
    }
    for (const std::size_t gone : std::as_const(kept))
        changed += deviceReach(document, m_kept.marksKey->marks[gone]);
    return changed & m_kept.withMarks.deviceRect;
}

void CanvasFrameCache::redrawChanged(const AnnotationDocument& document, std::size_t first, const QRegion& area,
                                     RenderCache& cache)
{
    if (area.isEmpty())
        return;
    const QRect& rect = m_kept.withMarks.deviceRect;
    QPainter painter(&m_kept.withMarks.image);
    painter.setClipRegion(area.translated(-rect.topLeft()));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, m_kept.under.image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QPointF origin = pictureOrigin(rect, *m_kept.underKey);
    painter.setWorldTransform(m_kept.underKey->world * QTransform::fromTranslate(-origin.x(), -origin.y()));
    AnnotationRenderer::drawMarks(document, 0, first, painter, cache, rect.translated(-rect.topLeft()));
}

struct CanvasFrameCache::MadeAhead {
    std::mutex lock;
    std::optional<Pictures> made;
    // Never drawn into once made, so that frames may draw it while another is made.
    std::shared_ptr<const Pictures> overview;
    // Bitmaps of pictures no longer shown, for the next ones made: a new bitmap of a whole view
    // costs its pages' first touch. One set is handed back for every set made.
    std::optional<Pictures> spare;
};

CanvasFrameCache::CanvasFrameCache() = default;
CanvasFrameCache::~CanvasFrameCache() = default;

void CanvasFrameCache::drawZoomsAhead(std::function<void()> ready)
{
    m_ready = std::move(ready);
    m_madeAhead = std::make_shared<MadeAhead>();
    m_ahead = std::make_unique<LatestJob>();
}

bool CanvasFrameCache::UnderKey::sameContent(const UnderKey& other) const
{
    UnderKey moved = other;
    moved.world = world;
    moved.phase = phase;
    return moved == *this;
}

bool CanvasFrameCache::Pictures::show(const UnderKey& under, const MarksKey& marks) const
{
    return underKey && underKey->sameContent(under) && marksKey == marks;
}

void CanvasFrameCache::adoptMadeAhead(const UnderKey& under, const MarksKey& marks, const QRect& deviceRect)
{
    if (!m_madeAhead)
        return;
    std::optional<Pictures> made;
    {
        const std::lock_guard guard(m_madeAhead->lock);
        made.swap(m_madeAhead->made);
        m_overview = m_madeAhead->overview;
    }
    if (!made)
        return;
    if (m_asked && made->underKey == m_asked->under.key && made->withMarks.deviceRect == m_asked->under.deviceRect &&
        made->marksKey == m_asked->marks)
        m_asked.reset();
    const bool keptExactly = m_kept.underKey && *m_kept.underKey == under &&
                             m_kept.under.deviceRect.contains(deviceRect) && m_kept.marksKey == marks;
    // Pictures of the content as it is, at a view nearer the one asked for than the kept ones', if
    // not at that view itself.
    if (made->show(under, marks) && !keptExactly)
        std::swap(m_kept, *made);
    const std::lock_guard guard(m_madeAhead->lock);
    // With the last pictures asked for made, the run of zoom steps is over: its spare bitmaps are
    // given back rather than held while the editor stands still.
    m_madeAhead->spare.reset();
    if (m_asked)
        m_madeAhead->spare = std::move(made);
}

namespace {
// From the pixels of a picture made with `world`, in the device's units, to the device as `view`
// draws the canvas.
QTransform pictureToView(QPointF origin, const QTransform& world, const QTransform& view)
{
    return QTransform::fromTranslate(origin.x(), origin.y()) * world.inverted() * view;
}

// Draws a picture scaled by `toView`, by the nearest pixel: it shows for the moment only, until
// the exact picture takes its place.
void drawScaled(QPainter& painter, const QImage& picture, const QTransform& toView)
{
    painter.save();
    painter.setWorldTransform(toView);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(QPointF(0, 0), picture.deviceIndependentSize()), picture);
    painter.restore();
}
} // namespace

CanvasFrameCache::NewUnder CanvasFrameCache::overviewOf(const AnnotationDocument& document, UnderKey under,
                                                        const QRect& deviceRect)
{
    const Size canvas = AnnotationRenderer::layout(document).canvasSize;
    const double fit = std::min({1.0, deviceRect.width() / canvas.width, deviceRect.height() / canvas.height});
    under.world = QTransform::fromScale(fit, fit);
    return {std::move(under), QRect(0, 0, int(std::ceil(canvas.width * fit)), int(std::ceil(canvas.height * fit)))};
}

void CanvasFrameCache::drawAhead(const AnnotationDocument& document, std::size_t first, const UnderKey& under,
                                 const MarksKey& marks, const QRect& deviceRect, QPainter& painter, RenderCache& cache)
{
    const QTransform keptToView = pictureToView(pictureOrigin(m_kept.withMarks.deviceRect, *m_kept.underKey),
                                                m_kept.underKey->world, under.world);
    const QRectF reach = keptToView.mapRect(QRectF(QPointF(0, 0), QSizeF(m_kept.withMarks.deviceRect.size())));
    const QRect covered(QPoint(int(std::ceil(reach.left())), int(std::ceil(reach.top()))),
                        QPoint(int(std::floor(reach.right())) - 1, int(std::floor(reach.bottom())) - 1));
    painter.save();
    // After a step out, the kept picture leaves a margin of the view; the picture of the whole
    // canvas fills it, coarser, once it has been made.
    if (!covered.contains(deviceRect) && m_overview && m_overview->show(under, marks)) {
        painter.save();
        painter.setWorldTransform(QTransform());
        painter.setClipRegion(QRegion(deviceRect) - covered, Qt::IntersectClip);
        drawScaled(painter, m_overview->withMarks.image,
                   pictureToView(pictureOrigin(m_overview->withMarks.deviceRect, *m_overview->underKey),
                                 m_overview->underKey->world, under.world));
        painter.restore();
    }
    drawScaled(painter, m_kept.withMarks.image, keptToView);
    painter.restore();

    if (m_asked && m_asked->under.key == under && m_asked->under.deviceRect == deviceRect && m_asked->marks == marks)
        return;
    m_asked = Asked{NewUnder{under, deviceRect}, marks};
    m_ahead->post([made = m_madeAhead, ready = m_ready, document = document, first, asked = *m_asked, &cache] {
        Pictures pictures;
        {
            const std::lock_guard guard(made->lock);
            pictures = std::exchange(made->spare, std::nullopt).value_or(Pictures{});
        }
        if (!makeWithMarks(pictures, document, first, asked.marks, cache, asked.under))
            return;
        bool overviewMade = false;
        {
            const std::lock_guard guard(made->lock);
            // Pictures made before and not yet shown are of an older view.
            if (made->made)
                made->spare = std::move(made->made);
            made->made = std::move(pictures);
            overviewMade = made->overview && made->overview->show(asked.under.key, asked.marks);
        }
        ready();
        if (overviewMade)
            return;
        Pictures overview;
        if (!makeWithMarks(overview, document, first, asked.marks, cache,
                           overviewOf(document, asked.under.key, asked.under.deviceRect)))
            return;
        overview.under = {};
        {
            const std::lock_guard guard(made->lock);
            made->overview = std::make_shared<const Pictures>(std::move(overview));
        }
        ready();
    });
}

void CanvasFrameCache::draw(const AnnotationDocument& document, const std::optional<QUuid>& live, QPainter& painter,
                            RenderCache& cache)
{
    const std::vector<Annotation>& items = document.items;
    const std::size_t first = live ? document.index(*live).value_or(items.size()) : items.size();
    if (!painter.device() || (first < items.size() && drawnUnderMarks(items[first]))) {
        clear();
        AnnotationRenderer::draw(document, painter, cache);
        return;
    }
    const QRect deviceRect = visibleDeviceRect(painter, document);
    if (deviceRect.isEmpty())
        return;

    UnderKey underKey{
        .world = painter.worldTransform(),
        .devicePixelRatio = painter.device()->devicePixelRatioF(),
        .phase = phaseOf(painter, deviceRect),
        .imageKey = document.baseImage.cacheKey(),
        .pointScale = document.pointScale,
        .cropRect = document.cropRect,
        .background = document.background,
        .underMarks = {},
    };
    std::copy_if(items.begin(), items.end(), std::back_inserter(underKey.underMarks), drawnUnderMarks);
    MarksKey marksKey{
        .marks = std::vector<Annotation>(items.begin(), items.begin() + std::ptrdiff_t(first)),
        .counterNumbers = document.counterNumbers(),
        .drawShadow = AnnotateOptions::drawShadow(),
        .smoothDrawing = AnnotateOptions::smoothDrawing(),
    };
    adoptMadeAhead(underKey, marksKey, deviceRect);
    const bool underKept =
        m_kept.underKey && *m_kept.underKey == underKey && m_kept.under.deviceRect.contains(deviceRect);
    // A kept picture larger than what is shown now serves for as long as it holds all of it.
    bool made = true;
    bool ahead = false;
    const bool marksKept = m_kept.marksKey && *m_kept.marksKey == marksKey;
    if (!underKept) {
        const bool scrolled = marksKept && scroll(document, first, underKey, deviceRect, cache);
        ahead = !scrolled && m_ahead && m_kept.show(underKey, marksKey);
        if (!scrolled && !ahead)
            made = makeWithMarks(m_kept, document, first, marksKey, cache, NewUnder{underKey, deviceRect});
    } else if (!marksKept) {
        if (const std::optional<QRegion> changed = changedArea(document, marksKey)) {
            redrawChanged(document, first, *changed, cache);
            m_kept.marksKey = std::move(marksKey);
        } else {
            made = makeWithMarks(m_kept, document, first, marksKey, cache);
        }
    }
    if (!made) {
        clear();
        AnnotationRenderer::draw(document, painter, cache);
        return;
    }

    if (ahead) {
        drawAhead(document, first, underKey, marksKey, deviceRect, painter, cache);
    } else {
        drawKept(document, m_kept.withMarks.image, pictureOrigin(m_kept.withMarks.deviceRect, *m_kept.underKey), painter);
    }
    if (first < items.size())
        AnnotationRenderer::drawMarks(document, first, items.size(), painter, cache);
    AnnotationRenderer::drawCorners(document, painter, cache);
}

} // namespace pelmot
