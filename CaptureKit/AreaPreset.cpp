/*
 * Turns a preset into a concrete selection rectangle and recognises one that already fits. apply
 * works out a size, rounds it, centres it on the old rectangle and lets AreaGeometry::clamp push
 * it inside the bounds; matches tests either the size or the ratio, depending on the kind.
 */
#include "CaptureKit/AreaPreset.h"

#include "CaptureKit/AreaGeometry.h"

#include <algorithm>
#include <cmath>

namespace pelmot {

QString AreaPreset::title() const
{
    if (kind == Kind::size)
        return QString::number(width) + QStringLiteral(" \u00D7 ") + QString::number(height);
    return QString::number(width) + QLatin1Char(':') + QString::number(height);
}

Rect AreaPreset::apply(const Rect& rect, const Rect& bounds) const
{
    // A 16:9 preset on an 800 × 800 selection gives 800 × 450, with the middle kept.
    const Size target = kind == Kind::size
        ? Size{std::min(bounds.width(), double(width)), std::min(bounds.height(), double(height))}
        : AreaGeometry::fit(double(width) / double(height), rect.size);
    const double w = std::max(1.0, roundHalfAwayFromZero(target.width));
    const double h = std::max(1.0, roundHalfAwayFromZero(target.height));
    const double x = roundHalfAwayFromZero(rect.midX() - w / 2);
    const double y = roundHalfAwayFromZero(rect.midY() - h / 2);
    return AreaGeometry::clamp(Rect(x, y, w, h), bounds);
}

bool AreaPreset::matches(const Rect& rect) const
{
    if (kind == Kind::size) {
        // Rounded sides that are no finite 64-bit integers match no preset.
        const double w = roundHalfAwayFromZero(rect.width());
        const double h = roundHalfAwayFromZero(rect.height());
        constexpr double limit = 9223372036854775808.0;
        // Casting a double outside the 64-bit range is undefined, so such values are turned away
        // before the casts below.
        if (!std::isfinite(w) || !std::isfinite(h) || std::abs(w) >= limit || std::abs(h) >= limit)
            return false;
        return static_cast<std::int64_t>(w) == width && static_cast<std::int64_t>(h) == height;
    }
    if (!(rect.height() > 0))
        return false;
    return std::abs(rect.width() / rect.height() - double(width) / double(height)) < 0.01;
}

} // namespace pelmot
