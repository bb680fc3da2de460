#pragma once

#include <functional>

#include "Platform/Geometry.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QString>

namespace pelmot {

// Filtered copies of whole images and sampled pixel colours, so that redrawing at every mouse
// move filters nothing twice. Entries are bound to the image object (its cache key), not to its
// pixels, and are never evicted: a cache lives as long as its canvas or its one export. Not shared
// between threads.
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

    qsizetype filteredCount() const { return m_filtered.size(); }

protected:
    // The filters proper; virtual so that a test can make them fail.
    virtual QImage makePixelated(const QImage& image, int block);
    virtual QImage makeBlurred(const QImage& image, double radius);

private:
    // The filtered copy stored under `key`, made with `make` when missing; a failure is not kept.
    QImage filtered(const QString& key, const QImage& source, const std::function<QImage()>& make);

    QHash<QString, QImage> m_filtered;
    QHash<QString, QColor> m_edgeColors;
};

} // namespace pelmot
