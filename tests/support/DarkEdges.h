#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRectF>

#include <functional>
#include <optional>
#include <string>

// A picture laid over something else must not leave a line where its edges fall inside pixels.
namespace pelmot::test {

// A pixel within two of an edge of an area, with its neighbours across that edge.
struct AcrossEdge {
    QPoint at;
    QColor pixel;
    QColor inner;
    QColor outer;
};

// Along each edge of `area` (in `shown`'s pixels), the first pixel within two of the edge that
// `wrong` picks, as "(x, y) is c between inner and outer"; nothing when there is none. `ends`
// pixels at both ends of an edge are left out, where rounded corners bend away.
std::optional<std::string> firstAcrossEdges(const QImage& shown, const QRectF& area, int ends,
                                            const std::function<bool(const AcrossEdge&)>& wrong);

// The first pixel along the edges darker than both its neighbours across them.
std::optional<std::string> darkLineAlong(const QImage& shown, const QRectF& area, int ends = 3);

} // namespace pelmot::test
