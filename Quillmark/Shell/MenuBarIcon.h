#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>

namespace pelmot {

// The tray icon while no recording runs: a shutter-aperture disc, and the same disc with a blue dot
// when an update is ready. A tray has no template tinting, so the disc is drawn in a given colour
// (the panel's text colour by default).
namespace MenuBarIcon {
inline constexpr int pointSize = 18;

// The plain icon at `scale` (18 × 18 points), opaque only inside the 16-point disc.
QImage image(double scale, const QColor& color = Qt::black);
// The icon with the update dot in its top right-hand corner.
QImage badged(double scale, const QColor& color);
QIcon icon(bool updateReady);
} // namespace MenuBarIcon

} // namespace pelmot
