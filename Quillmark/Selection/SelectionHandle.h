#pragma once

#include "Platform/Geometry.h"

#include <optional>

namespace pelmot {

// What a press on the selection grabs: the whole rectangle or the edges named by compass points
// (y grows upwards, so north is the larger y).
enum class SelectionHandle { move, n, s, e, w, ne, nw, se, sw };

namespace SelectionGeometry {

// How far from an edge, on either side, a press still grabs it.
inline constexpr double handleTolerance = 8;

// The handle of `selection` under `p`: corners before edges, edges before the inside.
std::optional<SelectionHandle> handleAt(const std::optional<Rect>& selection, Point p);

// `rect` with the edges that `handle` moves shifted by `delta`; an edge dragged past the opposite
// one turns the rectangle over. No minimum size and no clipping.
Rect adjust(const Rect& rect, SelectionHandle handle, Point delta);

// The rectangle drawn from `anchor` to `pointer`, squared on its longer side when `square`.
Rect drawn(Point anchor, Point pointer, bool square);

} // namespace SelectionGeometry

} // namespace pelmot
