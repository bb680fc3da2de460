#include "CaptureKit/DropShadow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace pelmot::DropShadow {

namespace {

// In points. Three passes of a box blur of this radius come close to a Gaussian of about the same
// standard deviation and reach three radii out, where the shadow has faded to nothing.
constexpr double blurRadiusPoints = 8;
constexpr double dropPoints = 6;
// The shadow's alpha right under a large window.
constexpr double darkest = 0.45;
constexpr int passes = 3;

// Alpha with eight bits of fraction, so that six rounded passes leave no bands in the fade.
using Level = std::uint16_t;
constexpr int levelScale = 256;

struct Metrics {
    int radius;
    int drop;
    int reach() const { return passes * radius; }
};

Metrics metrics(double scale)
{
    const double pixelsPerPoint = std::isfinite(scale) && scale > 0 ? scale : 1;
    return {std::max(1, int(std::lround(blurRadiusPoints * pixelsPerPoint))),
            int(std::lround(dropPoints * pixelsPerPoint))};
}

// One box pass along each row: every level becomes the mean of the 2r + 1 around it, counting
// the outside as clear.
void blurRows(std::vector<Level>& levels, int width, int height, int r)
{
    const std::uint32_t window = 2 * r + 1;
    std::vector<Level> row(width);
    for (int y = 0; y < height; ++y) {
        Level* line = levels.data() + std::size_t(y) * width;
        std::copy(line, line + width, row.begin());
        std::uint32_t sum = 0;
        for (int x = 0; x < std::min(r, width); ++x)
            sum += row[x];
        for (int x = 0; x < width; ++x) {
            if (x + r < width)
                sum += row[x + r];
            line[x] = Level((sum + window / 2) / window);
            if (x - r >= 0)
                sum -= row[x - r];
        }
    }
}

// The same along the columns, with a running sum per column so that rows are read in order.
void blurColumns(std::vector<Level>& levels, int width, int height, int r)
{
    const std::uint32_t window = 2 * r + 1;
    const std::vector<Level> source = levels;
    std::vector<std::uint32_t> sums(width, 0);
    const auto addRow = [&](int y, int sign) {
        const Level* line = source.data() + std::size_t(y) * width;
        for (int x = 0; x < width; ++x)
            sums[x] += std::uint32_t(sign) * line[x];
    };
    for (int y = 0; y < std::min(r, height); ++y)
        addRow(y, 1);
    for (int y = 0; y < height; ++y) {
        if (y + r < height)
            addRow(y + r, 1);
        Level* line = levels.data() + std::size_t(y) * width;
        for (int x = 0; x < width; ++x)
            line[x] = Level((sums[x] + window / 2) / window);
        if (y - r >= 0)
            addRow(y - r, -1);
    }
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
    QImage canvas(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return std::nullopt;

    // The shape lies `drop` lower than the window on the canvas, whose top margin is that much
    // shorter than the others: its blurred levels map onto the canvas one for one.
    std::vector<Level> levels(std::size_t(width) * std::size_t(height), 0);
    const QImage alpha = shape.convertToFormat(QImage::Format_Alpha8);
    for (int y = 0; y < alpha.height(); ++y) {
        const uchar* from = alpha.constScanLine(y);
        Level* to = levels.data() + std::size_t(y + reach) * width + reach;
        for (int x = 0; x < alpha.width(); ++x)
            to[x] = Level(from[x] * levelScale);
    }
    for (int pass = 0; pass < passes; ++pass) {
        blurRows(levels, int(width), int(height), m.radius);
        blurColumns(levels, int(width), int(height), m.radius);
    }

    const double toAlpha = darkest / levelScale;
    for (int y = 0; y < canvas.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(canvas.scanLine(y));
        const Level* from = levels.data() + std::size_t(y) * width;
        for (int x = 0; x < canvas.width(); ++x)
            line[x] = qRgba(0, 0, 0, int(std::lround(from[x] * toAlpha)));
    }
    return canvas;
}

} // namespace pelmot::DropShadow
