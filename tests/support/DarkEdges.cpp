/*
 * Walks the pixels around the four edges of an area and hands each one, with its neighbours across
 * the edge, to a test. The walk stops at the first pixel the test picks and describes it in text
 * for a failure message. The dark-line check is one such test run over the same walk.
 */
#include "support/DarkEdges.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace pelmot::test {

std::optional<std::string> firstAcrossEdges(const QImage& shown, const QRectF& area, int ends,
                                            const std::function<bool(const AcrossEdge&)>& wrong)
{
    const auto check = [&](QPoint p, QPoint outwards) -> std::optional<std::string> {
        const AcrossEdge pixel{p, shown.pixelColor(p), shown.pixelColor(p - outwards), shown.pixelColor(p + outwards)};
        if (!wrong(pixel))
            return std::nullopt;
        return QStringLiteral("(%1, %2) is %3 between %4 and %5")
            .arg(p.x())
            .arg(p.y())
            .arg(pixel.pixel.name(), pixel.inner.name(), pixel.outer.name())
            .toStdString();
    };
    // First and last pixels the area touches, even partly: edges at 10.4 and 20.5 give 10 and 20,
    // while a right edge at exactly 20 gives 19.
    const int left = int(std::floor(area.left())), right = int(std::ceil(area.right())) - 1;
    const int top = int(std::floor(area.top())), bottom = int(std::ceil(area.bottom())) - 1;
    // With the neighbour lookups, this reads up to three pixels beyond the area's edge pixels, so
    // the image needs that margin.
    for (int across = -2; across <= 2; ++across) {
        for (int y = top + ends; y <= bottom - ends; ++y) {
            if (const auto found = check({left + across, y}, {-1, 0}))
                return found;
            if (const auto found = check({right + across, y}, {1, 0}))
                return found;
        }
        for (int x = left + ends; x <= right - ends; ++x) {
            if (const auto found = check({x, top + across}, {0, -1}))
                return found;
            if (const auto found = check({x, bottom + across}, {0, 1}))
                return found;
        }
    }
    return std::nullopt;
}

std::optional<std::string> darkLineAlong(const QImage& shown, const QRectF& area, int ends)
{
    return firstAcrossEdges(shown, area, ends, [](const AcrossEdge& p) {
        constexpr int tolerance = 4;
        // Comparing with the darker neighbour lets a plain step from dark to light pass. Between
        // 100 and 120, a pixel of 95 counts as a line and 96 does not.
        return p.pixel.lightness() < std::min(p.inner.lightness(), p.outer.lightness()) - tolerance;
    });
}

} // namespace pelmot::test
