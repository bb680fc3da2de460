#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace pelmot::platform {

// Symbol images by the names the interface uses ("pin", "doc.on.clipboard"…), drawn from the
// Material Icons font. Unknown names give a null icon so that a missing row is visible at once.
namespace Symbols {
bool isKnown(const QString& name);
QPixmap pixmap(const QString& name, int pointSize, const QColor& color, qreal devicePixelRatio = 1.0);
// An icon that follows the palette's text colour, for menus.
QIcon icon(const QString& name, int pointSize = 16);
} // namespace Symbols

} // namespace pelmot::platform
