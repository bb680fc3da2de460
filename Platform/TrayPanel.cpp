/*
 * Estimates the colour behind a tray icon by grabbing a piece of the screen and taking the most
 * frequent colour among sample points. With an icon area the points are its corners; with an empty
 * one, a grid over the largest dock.
 */
#include "Platform/TrayPanel.h"

#include "Platform/NativePixels.h"
#include "Platform/ScreenGrabber.h"
#include "Platform/X11/TrayManager.h"
#include "Platform/X11/X11Connection.h"

#include <QHash>
#include <QImage>

#include <algorithm>

namespace pelmot::platform::TrayPanel {

namespace {

// The corners of the icon's place lie outside any round icon, so they show the panel.
std::vector<QPoint> corners(const QRect& area)
{
    // Moved to the origin, as the picture counts from its own corner: a 24×24 area gives points
    // from 1 to 22.
    const QRect inner = area.translated(-area.topLeft()).adjusted(1, 1, -1, -1);
    return {inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight()};
}

// A grid over the panel, thin enough to cost nothing and dense enough that its background
// outnumbers what is drawn on it.
std::vector<QPoint> grid(const QSize& size)
{
    // Columns sit mid-step: a width of 480 gives x = 10, 30 … 470, on three rows at quarter
    // heights.
    std::vector<QPoint> points;
    constexpr int steps = 24;
    for (int row = 1; row < 4; ++row)
        for (int column = 0; column < steps; ++column)
            points.emplace_back(size.width() * (2 * column + 1) / (2 * steps), size.height() * row / 4);
    return points;
}

std::optional<QColor> panelAround(const QRect& icon)
{
    ScreenGrabber& grabber = ScreenGrabber::system();
    if (!grabber.isAvailable())
        return std::nullopt;
    if (!icon.isEmpty()) {
        const QRect native = toNative(QRectF(icon));
        if (const auto picture = grabber.grabArea(native, false, {}, false))
            return dominantColour(*picture, corners(native));
        // A failed grab does not fall back to the dock.
        return std::nullopt;
    }
    const auto dock = x11::largestDock(x11::connection());
    if (!dock)
        return std::nullopt;
    if (const auto picture = grabber.grabArea(*dock, false, {}, false))
        return dominantColour(*picture, grid(picture->size()));
    return std::nullopt;
}

} // namespace

std::optional<QColor> dominantColour(const QImage& picture, const std::vector<QPoint>& points)
{
    QHash<QRgb, int> counts;
    // Points outside the picture are skipped, and alpha is forced to opaque so that it cannot
    // split one colour into several counts.
    for (const QPoint& point : points)
        if (picture.rect().contains(point))
            ++counts[picture.pixel(point) | 0xff000000u];
    if (counts.isEmpty())
        return std::nullopt;
    const auto most = std::max_element(counts.cbegin(), counts.cend());
    return QColor::fromRgb(most.key());
}

TrayBackdrop backdrop(const QRect& icon)
{
    return {x11::trayForeground(x11::connection()), panelAround(icon)};
}

} // namespace pelmot::platform::TrayPanel
