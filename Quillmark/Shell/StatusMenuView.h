#pragma once

#include "Quillmark/Shell/StatusMenuModel.h"

#include <QHash>
#include <QImage>
#include <QUrl>

#include <functional>
#include <vector>

class QMenu;

namespace pelmot {

// Turns the status-menu model into a QMenu. While the menu is open, an item's key equivalent runs
// the item; while it is closed the global hot keys do.
namespace StatusMenuView {
using Handler = std::function<void(StatusMenuAction action, const QVariant& representedObject)>;

void populate(QMenu& menu, const std::vector<StatusMenuEntry>& entries, const QHash<QUrl, QImage>& thumbnails,
              const Handler& handler);
// The 40 × 27 point menu image of a capture: the thumbnail aspect-filled into a rounded frame.
QImage recentThumbnail(const QImage& thumbnail, double scale);
} // namespace StatusMenuView

} // namespace pelmot
