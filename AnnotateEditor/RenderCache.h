#pragma once

#include <functional>

#include "AnnotateEditor/Annotation.h"
#include "Platform/Geometry.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QImage>
#include <QRect>
#include <QString>
#include <QTransform>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace pelmot {

// Filtered copies of whole images, sampled pixel colours and the marks' shadows, so that redrawing
// at every mouse move filters nothing twice. Image entries are bound to the image object (its cache
// key), not to its pixels, and are never evicted: a cache lives as long as its canvas or its one
// export. One cache may serve several threads drawing parts of one picture at once.
class RenderCache {
public:
    RenderCache() = default;
    virtual ~RenderCache() = default;
    RenderCache(const RenderCache&) = delete;
    RenderCache& operator=(const RenderCache&) = delete;

    // A null image when the copy cannot be made; failures are not remembered, so the next call
    // tries again.
    QImage pixelated(const QImage& image, int block);
    QImage blurred(const QImage& image, double radius);
    // The colour of the pixel at (x, y), opaque; black outside the image.
    QColor edgeColor(const QImage& image, Point at);

    qsizetype filteredCount() const;

    // Everything a mark's blurred shadow depends on: the mark as drawn, and how the painter puts it
    // into the mask, whose size is that of `area`. A picture drawn in parts shifted by whole pixels
    // finds the same masks.
    struct ShadowKey {
        Annotation mark;
        long long number = 0;
        double scale = 0;
        bool smoothDrawing = false;
        QTransform toMask;
        QSize area;
        bool operator==(const ShadowKey&) const = default;
    };
    // The shadow mask kept under `key`, or a null image. The most recently used masks are kept
    // within a memory budget, so that a redraw blurs again only the marks that changed while stale
    // masks age out.
    QImage shadowMask(const ShadowKey& key);
    void keepShadowMask(const ShadowKey& key, const QImage& mask);
    qsizetype shadowMaskCount() const;

protected:
    // The filters proper; virtual so that a test can make them fail.
    virtual QImage makePixelated(const QImage& image, int block);
    virtual QImage makeBlurred(const QImage& image, double radius);

private:
    // The filtered copy stored under `key`, made with `make` when missing; a failure is not kept.
    QImage filtered(const QString& key, const QImage& source, const std::function<QImage()>& make);

    mutable std::mutex m_lock;
    QHash<QString, QImage> m_filtered;
    // Copies a thread is making now, outside the lock; others asking for one wait for it.
    QSet<QString> m_making;
    std::condition_variable m_made;
    QHash<QString, QColor> m_edgeColors;

    struct KeptMask {
        ShadowKey key;
        QImage mask;
        quint64 lastUse = 0;
    };
    std::vector<KeptMask> m_masks;
    qsizetype m_maskBytes = 0;
    quint64 m_maskUses = 0;
};

} // namespace pelmot
