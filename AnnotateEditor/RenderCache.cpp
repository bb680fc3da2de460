#include "AnnotateEditor/RenderCache.h"

#include "CaptureKit/ImageFilters.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>

namespace pelmot {

namespace {

QString identity(const QImage& image) { return QString::number(image.cacheKey()); }

// Filtered copies keep the input's colour space, or sRGB when it has none.
QImage tagged(QImage image, const QImage& source)
{
    if (image.isNull())
        return image;
    image.setColorSpace(source.colorSpace().isValid() ? source.colorSpace() : QColorSpace(QColorSpace::SRgb));
    return image;
}

} // namespace

qsizetype RenderCache::filteredCount() const
{
    const std::lock_guard lock(m_lock);
    return m_filtered.size();
}

qsizetype RenderCache::shadowMaskCount() const
{
    const std::lock_guard lock(m_lock);
    return qsizetype(m_masks.size());
}

QImage RenderCache::filtered(const QString& key, const QImage& source, const std::function<QImage()>& make)
{
    std::unique_lock lock(m_lock);
    // A second thread asking for a copy being made waits for it rather than makes it again; one
    // whose making failed is tried again by the next that asks.
    m_made.wait(lock, [&] { return !m_making.contains(key); });
    if (const auto found = m_filtered.constFind(key); found != m_filtered.constEnd())
        return *found;
    m_making.insert(key);
    lock.unlock();
    // The lock stays free while the copy is made: the filter shares its rows out to other threads,
    // which may be drawing with this cache themselves.
    const auto published = [&](const QImage& result) {
        lock.lock();
        m_making.remove(key);
        if (!result.isNull())
            m_filtered.insert(key, result);
        lock.unlock();
        m_made.notify_all();
    };
    QImage result;
    try {
        result = tagged(make(), source);
    } catch (...) {
        published({});
        throw;
    }
    published(result);
    return result;
}

QImage RenderCache::pixelated(const QImage& image, int block)
{
    return filtered(identity(image) + QLatin1Char('-') + QString::number(block), image,
                    [&] { return makePixelated(image, block); });
}

QImage RenderCache::blurred(const QImage& image, double radius)
{
    const QString key = QStringLiteral("blur-") + identity(image) + QLatin1Char('-') +
                        QString::number(static_cast<long long>(std::trunc(radius)));
    return filtered(key, image, [&] { return makeBlurred(image, radius); });
}

QColor RenderCache::edgeColor(const QImage& image, Point at)
{
    const long long x = static_cast<long long>(std::trunc(at.x));
    const long long y = static_cast<long long>(std::trunc(at.y));
    const QString key = identity(image) + QLatin1Char('-') + QString::number(x) + QLatin1Char('-') + QString::number(y);
    const std::lock_guard lock(m_lock);
    if (const auto found = m_edgeColors.constFind(key); found != m_edgeColors.constEnd())
        return *found;
    QColor color(Qt::black);
    if (x >= 0 && y >= 0 && x < image.width() && y < image.height()) {
        // Premultiplied components, as a pixel composited onto black would show.
        const QRgb pixel = qPremultiply(image.pixel(int(x), int(y)));
        color = QColor(qRed(pixel), qGreen(pixel), qBlue(pixel));
    }
    m_edgeColors.insert(key, color);
    return color;
}

QImage RenderCache::shadowMask(const ShadowKey& key)
{
    const std::lock_guard lock(m_lock);
    ++m_maskUses;
    for (KeptMask& kept : m_masks) {
        if (kept.key == key) {
            kept.lastUse = m_maskUses;
            return kept.mask;
        }
    }
    return {};
}

void RenderCache::keepShadowMask(const ShadowKey& key, const QImage& mask)
{
    // A few hundred masks of the marks on screen and of recent drag frames; enough for every mark
    // of a full view at any zoom.
    constexpr qsizetype budgetBytes = 64 * 1024 * 1024;
    constexpr std::size_t budgetCount = 256;
    if (mask.isNull() || mask.sizeInBytes() > budgetBytes / 4)
        return;
    const std::lock_guard lock(m_lock);
    while (!m_masks.empty() && (m_maskBytes + mask.sizeInBytes() > budgetBytes || m_masks.size() >= budgetCount)) {
        const auto oldest = std::min_element(m_masks.begin(), m_masks.end(), [](const KeptMask& a, const KeptMask& b) {
            return a.lastUse < b.lastUse;
        });
        m_maskBytes -= oldest->mask.sizeInBytes();
        m_masks.erase(oldest);
    }
    m_maskBytes += mask.sizeInBytes();
    m_masks.push_back({key, mask, ++m_maskUses});
}

QImage RenderCache::makePixelated(const QImage& image, int block) { return ImageFilters::pixelated(image, block); }

QImage RenderCache::makeBlurred(const QImage& image, double radius)
{
    return ImageFilters::gaussianBlurred(image, radius);
}

} // namespace pelmot
