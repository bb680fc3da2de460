#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <optional>
#include <vector>

namespace pelmot::platform {

// What a tray shows its icons on, so that an icon can be drawn to stand out there as the desktop's
// own tray icons do.
struct TrayBackdrop {
    // The colour the tray asks its icons to take, where it names one.
    std::optional<QColor> foreground;
    // The colour of the panel around the icon, where it can be seen.
    std::optional<QColor> panel;
    bool operator==(const TrayBackdrop&) const = default;
};

namespace TrayPanel {
// Read afresh on every call: a tray, its colours and its panel may change at any time. `icon` is
// where the icon stands in Qt's global coordinates; where the tray does not tell (an icon the tray
// draws itself from a picture it was sent), the panel is the desktop's largest dock. Main thread.
TrayBackdrop backdrop(const QRect& icon);

// The colour that makes up most of `points` of `picture`: the panel's own, not the text or icons on
// it. Nothing when no point lies in the picture.
std::optional<QColor> dominantColour(const QImage& picture, const std::vector<QPoint>& points);
} // namespace TrayPanel

} // namespace pelmot::platform
