#pragma once

#include "Platform/TrayPanel.h"

#include <QColor>
#include <QIcon>
#include <QImage>

namespace pelmot {

// The tray icon while no recording runs: a shutter-aperture disc, and the same disc with a blue dot
// when an update is ready. A tray has no template tinting, so the disc is drawn in the colour that
// stands out on the panel it sits in.
namespace MenuBarIcon {
inline constexpr int pointSize = 18;

// The plain icon at `scale` (18 × 18 points), opaque only inside the 16-point disc.
QImage image(double scale, const QColor& color = Qt::black);
// The icon with the update dot in its top right-hand corner.
QImage badged(double scale, const QColor& color);
QIcon icon(bool updateReady, const QColor& color);
// The disc's colour on a tray: the colour the tray asks its icons to take where it stands out from
// the panel, else black or white, whichever stands out more, else `fallback`.
QColor tint(const platform::TrayBackdrop& backdrop, const QColor& fallback);
} // namespace MenuBarIcon

} // namespace pelmot
