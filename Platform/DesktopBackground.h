#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

namespace pelmot::platform {

// What a desktop draws behind its windows: a picture, placed in one of the desktops' ways, over a
// colour.
struct DesktopBackground {
    enum class Placement {
        // Scaled to cover the screen, aspect kept, the overflow cut.
        zoom,
        // Scaled to fit inside the screen, aspect kept, the colour beside it.
        scaled,
        // Scaled to the screen's shape.
        stretched,
        // At its own size in the middle.
        centered,
        // Repeated from the screen's top-left corner.
        tiled,
        // Zoomed over all the screens together; each screen shows its part.
        spanned,
    };

    // Absolute path of the picture; empty when the desktop shows its colour alone.
    QString picture;
    Placement placement = Placement::zoom;
    // Invalid when the desktop names none.
    QColor color;

    bool operator==(const DesktopBackground&) const = default;

    // The background as the screen at `screen` shows it on a desktop whose screens together span
    // `desktop` (both in native pixels). A picture that cannot be read as an image leaves the
    // colour alone, and no colour leaves black.
    QImage paint(const QRect& screen, const QRect& desktop) const;
};

} // namespace pelmot::platform
