#include "CaptureKit/DropShadow.h"

#include "CaptureKit/ImageFilters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelmot::DropShadow {

namespace {

// In points. Three passes of a box blur of this radius come close to a Gaussian of about the same
// standard deviation and reach three radii out, where the shadow has faded to nothing.
constexpr double blurRadiusPoints = 8;
constexpr double dropPoints = 6;
// The shadow's alpha right under a large window.
constexpr double darkest = 0.45;

struct Metrics {
    int radius;
    int drop;
    int reach() const { return 3 * radius; }
    // The deviation whose three boxes `blurAlphaMask` makes all of `radius`.
    double sigma() const { return std::sqrt(double(radius) * (radius + 1)); }
};

Metrics metrics(double scale)
{
    const double pixelsPerPoint = std::isfinite(scale) && scale > 0 ? scale : 1;
    return {std::max(1, int(std::lround(blurRadiusPoints * pixelsPerPoint))),
            int(std::lround(dropPoints * pixelsPerPoint))};
}

} // namespace

QMargins margins(double scale)
{
    const Metrics m = metrics(scale);
    return QMargins(m.reach(), m.reach() - m.drop, m.reach(), m.reach() + m.drop);
}

std::optional<QImage> of(const QImage& shape, double scale)
{
    const Metrics m = metrics(scale);
    const int reach = m.reach();
    const qint64 width = qint64(shape.width()) + 2 * reach;
    const qint64 height = qint64(shape.height()) + 2 * reach;
    if (shape.isNull() || width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max())
        return std::nullopt;
    // The shape lies `drop` lower than the window on the canvas, whose top margin is that much
    // shorter than the others: its blurred mask maps onto the canvas one for one.
    QImage mask(int(width), int(height), QImage::Format_Alpha8);
    QImage canvas(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (mask.isNull() || canvas.isNull())
        return std::nullopt;
    mask.fill(0);
    const QImage alpha = shape.convertToFormat(QImage::Format_Alpha8);
    for (int y = 0; y < alpha.height(); ++y)
        std::copy_n(alpha.constScanLine(y), alpha.width(), mask.scanLine(y + reach) + reach);
    ImageFilters::blurAlphaMask(mask, m.sigma());
    for (int y = 0; y < canvas.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(canvas.scanLine(y));
        const uchar* from = mask.constScanLine(y);
        for (int x = 0; x < canvas.width(); ++x)
            line[x] = qRgba(0, 0, 0, int(std::lround(from[x] * darkest)));
    }
    return canvas;
}

} // namespace pelmot::DropShadow
