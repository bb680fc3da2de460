#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace pelmot::platform {

// What a desktop draws behind its windows: a picture over a colour. However the desktop itself
// places its picture, a cover shows it scaled to fill the screen, cropped, aspect kept.
struct DesktopBackground {
    // Absolute path of the picture; empty when the desktop shows its colour alone.
    QString picture;
    // Invalid when the desktop names none.
    QColor color;

    bool operator==(const DesktopBackground&) const = default;

    // The background at a screen's size in native pixels. A picture that cannot be read as an image
    // leaves the colour alone, and no colour leaves black.
    QImage paint(const QSize& screen) const;
};

} // namespace pelmot::platform
