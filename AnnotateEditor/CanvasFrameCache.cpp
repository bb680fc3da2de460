#include "AnnotateEditor/CanvasFrameCache.h"

#include "AnnotateEditor/AnnotateOptions.h"
#include "AnnotateEditor/AnnotationRenderer.h"
#include "AnnotateEditor/SharedWork.h"

#include <QPaintDevice>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>

namespace pelmot {

namespace {
using Kind = Annotation::Kind;

bool drawnUnderMarks(const Annotation& mark) { return mark.kind == Kind::pixelate || mark.kind == Kind::spotlight; }

// The part of the device that shows the canvas, in device pixels of the world transform.
QRect visibleDeviceRect(const QPainter& painter, const AnnotationDocument& document)
{
    const QPaintDevice* device = painter.device();
    // Images count their size in pixels, widgets in device-independent units like the painter.
    const double dpr = device->devType() == QInternal::Image ? device->devicePixelRatioF() : 1;
    QRect shown(0, 0, int(std::ceil(device->width() / dpr)), int(std::ceil(device->height() / dpr)));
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

// A picture of `deviceRect`, reusing `kept`'s pixels when it has the size already: a new bitmap of
// a whole view costs its pages' first touch. Null when the bitmap cannot be made.
QImage pictureFor(QImage kept, const QRect& deviceRect, double devicePixelRatio)
{
    const QSize size = deviceRect.size() * devicePixelRatio;
    if (kept.size() == size && kept.devicePixelRatio() == devicePixelRatio)
        return kept;
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    if (!picture.isNull())
        picture.setDevicePixelRatio(devicePixelRatio);
    return picture;
}

// Draws into the picture as `world` draws on the device.
void beginOn(QPainter& painter, QImage& picture, const QTransform& world, const QRect& deviceRect)
{
    painter.begin(&picture);
    painter.setWorldTransform(world * QTransform::fromTranslate(-deviceRect.x(), -deviceRect.y()));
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

// Paints `picture` in bands side by side, one a core. Bands start at whole device pixels, so a
// fractional pixel ratio paints in one.
void paintInBands(QImage& picture, const QTransform& world, const QRect& deviceRect,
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
                  firstRow, world * QTransform::fromTranslate(-deviceRect.x(), -deviceRect.y() - top),
                  QRect(QPoint(0, -top), deviceRect.size())};
        band.image.setDevicePixelRatio(dpr);
        bands.push_back(std::move(band));
    }
    SharedWork::run(int(bands.size()), [&](int i) { paint(bands[std::size_t(i)]); });
}
} // namespace

void CanvasFrameCache::clear()
{
    m_underKey.reset();
    m_under = {};
    m_marksKey.reset();
    m_withMarks = {};
}

bool CanvasFrameCache::makeUnder(const AnnotationDocument& document, const UnderKey& key, const QRect& deviceRect,
                                 RenderCache& cache)
{
    m_underKey.reset();
    QImage picture = pictureFor(std::move(m_under.image), deviceRect, key.devicePixelRatio);
    m_under = {};
    if (picture.isNull())
        return false;
    AnnotationRenderer::makeFilteredCopies(document, cache);
    paintInBands(picture, key.world, deviceRect, [&](Band& band) {
        band.image.fill(Qt::transparent);
        QPainter painter(&band.image);
        painter.setWorldTransform(band.world);
        AnnotationRenderer::drawUnderMarks(document, painter, cache, band.wholePicture);
    });
    m_under = {deviceRect, std::move(picture)};
    m_underKey = key;
    return true;
}

bool CanvasFrameCache::makeWithMarks(const AnnotationDocument& document, std::size_t first, const MarksKey& key,
                                     RenderCache& cache, const std::optional<NewUnder>& under)
{
    m_marksKey.reset();
    const QRect deviceRect = under ? under->deviceRect : m_under.deviceRect;
    const QTransform world = under ? under->key.world : m_underKey->world;
    QImage picture = pictureFor(std::move(m_withMarks.image), deviceRect,
                                under ? under->key.devicePixelRatio : m_underKey->devicePixelRatio);
    m_withMarks = {};
    if (picture.isNull())
        return false;
    const QRect wholePicture(QPoint(0, 0), deviceRect.size());
    {
        // After a zoom every mark's shadow is blurred anew: the pool starts on them before the
        // picture under the marks is drawn.
        QPainter painter;
        beginOn(painter, picture, world, deviceRect);
        AnnotationRenderer::ShadowsInProgress shadows =
            AnnotationRenderer::startShadows(document, 0, first, painter, cache, wholePicture);
        painter.end();
        if (under && !makeUnder(document, under->key, under->deviceRect, cache))
            return false;
    }
    const QImage& below = m_under.image;
    paintInBands(picture, world, deviceRect, [&](Band& band) {
        std::memcpy(band.image.bits(), below.constBits() + qsizetype(band.firstRow) * below.bytesPerLine(),
                    std::size_t(band.image.sizeInBytes()));
        QPainter painter(&band.image);
        painter.setWorldTransform(band.world);
        AnnotationRenderer::drawMarks(document, 0, first, painter, cache, band.wholePicture);
    });
    m_withMarks = {deviceRect, std::move(picture)};
    m_marksKey = key;
    return true;
}

std::optional<QRegion> CanvasFrameCache::changedArea(const AnnotationDocument& document, const MarksKey& key) const
{
    if (!m_marksKey || m_marksKey->drawShadow != key.drawShadow || m_marksKey->smoothDrawing != key.smoothDrawing)
        return std::nullopt;
    QHash<QUuid, std::size_t> kept;
    for (std::size_t i = 0; i < m_marksKey->marks.size(); ++i)
        kept.insert(m_marksKey->marks[i].id, i);
    const auto deviceReach = [&](const AnnotationDocument& shown, const Annotation& mark) {
        const Rect reach = AnnotationRenderer::markReach(shown, mark);
        // Antialiasing and the blur's rounding reach a pixel or two further.
        return m_underKey->world.mapRect(QRectF(reach.minX(), reach.minY(), reach.width(), reach.height()))
            .toAlignedRect()
            .adjusted(-2, -2, 2, 2);
    };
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
        const Annotation& before = m_marksKey->marks[*found];
        if (!(before == mark) ||
            m_marksKey->counterNumbers.value(mark.id) != key.counterNumbers.value(mark.id)) {
            changed += deviceReach(document, before);
            changed += deviceReach(document, mark);
        }
        kept.erase(found);
    }
    for (const std::size_t gone : std::as_const(kept))
        changed += deviceReach(document, m_marksKey->marks[gone]);
    return changed & m_withMarks.deviceRect;
}

void CanvasFrameCache::redrawChanged(const AnnotationDocument& document, std::size_t first, const QRegion& area,
                                     RenderCache& cache)
{
    if (area.isEmpty())
        return;
    const QRect& rect = m_withMarks.deviceRect;
    QPainter painter(&m_withMarks.image);
    painter.setClipRegion(area.translated(-rect.topLeft()));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, m_under.image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setWorldTransform(m_underKey->world * QTransform::fromTranslate(-rect.x(), -rect.y()));
    AnnotationRenderer::drawMarks(document, 0, first, painter, cache, rect.translated(-rect.topLeft()));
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
        .imageKey = document.baseImage.cacheKey(),
        .pointScale = document.pointScale,
        .cropRect = document.cropRect,
        .background = document.background,
        .underMarks = {},
    };
    std::copy_if(items.begin(), items.end(), std::back_inserter(underKey.underMarks), drawnUnderMarks);
    const bool underKept = m_underKey && *m_underKey == underKey && m_under.deviceRect.contains(deviceRect);
    MarksKey marksKey{
        .marks = std::vector<Annotation>(items.begin(), items.begin() + std::ptrdiff_t(first)),
        .counterNumbers = document.counterNumbers(),
        .drawShadow = AnnotateOptions::drawShadow(),
        .smoothDrawing = AnnotateOptions::smoothDrawing(),
    };
    // A kept picture larger than what is shown now serves for as long as it holds all of it.
    bool made = true;
    if (!underKept) {
        made = makeWithMarks(document, first, marksKey, cache, NewUnder{std::move(underKey), deviceRect});
    } else if (!(m_marksKey && *m_marksKey == marksKey)) {
        if (const std::optional<QRegion> changed = changedArea(document, marksKey)) {
            redrawChanged(document, first, *changed, cache);
            m_marksKey = std::move(marksKey);
        } else {
            made = makeWithMarks(document, first, marksKey, cache);
        }
    }
    if (!made) {
        clear();
        AnnotationRenderer::draw(document, painter, cache);
        return;
    }

    painter.save();
    painter.setWorldTransform(QTransform());
    if (coversItsArea(document))
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(m_withMarks.deviceRect.topLeft(), m_withMarks.image);
    painter.restore();
    if (first < items.size())
        AnnotationRenderer::drawMarks(document, first, items.size(), painter, cache);
    AnnotationRenderer::drawCorners(document, painter, cache);
}

} // namespace pelmot
