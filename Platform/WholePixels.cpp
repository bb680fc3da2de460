/*
 * Rounds a rectangle's edges outwards or inwards to whole pixels, with a small slack against
 * rounding error.
 */
#include "Platform/WholePixels.h"

#include <cmath>

namespace pelmot::platform {

namespace {
constexpr double slack = 1e-6;
}

QRect wholePixelsAround(const QRectF& r)
{
    // A left edge of 2.9999999 gives 3, where a bare floor would give 2.
    const int left = int(std::floor(r.left() + slack)), top = int(std::floor(r.top() + slack));
    const int right = int(std::ceil(r.right() - slack)), bottom = int(std::ceil(r.bottom() - slack));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QRect wholePixelsWithin(const QRectF& r)
{
    const int left = int(std::ceil(r.left() - slack)), top = int(std::ceil(r.top() - slack));
    const int right = int(std::floor(r.right() + slack)), bottom = int(std::floor(r.bottom() + slack));
    // QRect's second corner is inclusive, hence the minus one; a span from 1.2 to 1.8 gives left
    // 2, right 1: empty.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

} // namespace pelmot::platform
