#pragma once

#include "Platform/Geometry.h"

#include <QImage>

class QPainter;
class QRect;

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <vector>

namespace pelmot {

// The frozen picture of one screen, taken just before the selection overlay opens.
struct Backdrop {
    // The screen's frame in global points, y up.
    Rect frame;
    QImage image;

    bool operator==(const Backdrop&) const = default;

    // Paints the part of the picture that lies under `area` (the screen's own points: origin at
    // its top-left, y down) onto the same place of a view that covers the screen.
    void draw(QPainter& painter, const QRect& area) const;

    // One picture per screen in the order of the screen list, without the cursor, with this
    // application's windows left out except `including`. Screens whose capture fails are missing.
    // Main thread.
    static QCoro::Task<std::vector<Backdrop>> captureAll(std::vector<uint32_t> including);
    // The pictures for a selection that shows the live screen where it can: none while a
    // compositor lets the overlay show the screen through, else `captureAll` of the screen as it is.
    static QCoro::Task<std::vector<Backdrop>> captureWithoutCompositor();

    // The part of `rect` (global points, y up) that lies on the backdrop it overlaps most, cut
    // from that backdrop's picture; nothing when it overlaps none.
    static std::optional<QImage> crop(const Rect& rect, const std::vector<Backdrop>& backdrops);
};

} // namespace pelmot
