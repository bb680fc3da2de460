/*
 * Takes a picture of each screen, paints such pictures into a view and cuts pieces out of them.
 * captureAll goes through the screens one after another and keeps the captures that succeed, so a
 * position in its result need not be the screen's position in the list. The scale is not stored:
 * draw and crop each work it out as picture width over frame width and use it for both axes.
 */
#include "Quillmark/Selection/Backdrop.h"

#include "CaptureKit/ScreenGeometry.h"
#include "CaptureKit/Screenshotter.h"
#include "Platform/DesktopCompositing.h"
#include "Platform/Screens.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pelmot {

// The list is taken by value because the coroutine still reads it after a suspension, when a
// caller's temporary would be gone.
QCoro::Task<std::vector<Backdrop>> Backdrop::captureAll(std::vector<uint32_t> including)
{
    std::vector<Backdrop> backdrops;
    const auto screens = platform::Screens::all();
    if (screens.empty())
        co_return backdrops;
    const double primaryHeight = platform::Screens::primaryHeight();
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const Rect quartz = ScreenGeometry::quartzRect(screens[i].frame, primaryHeight);
        // Named, not a temporary inside co_await: g++ 12 destroys such temporaries twice.
        auto capture = Screenshotter::capture(quartz, false, including);
        auto image = co_await std::move(capture);
        if (!image)
            continue;
        // The layout may have changed while we waited; the frame is read again.
        const auto now = platform::Screens::all();
        // The screen is found again by its index; if the list has become too short for it, the
        // frame from before the wait is used.
        const Rect frame = i < now.size() ? now[i].frame : screens[i].frame;
        backdrops.push_back(Backdrop{frame, std::move(*image)});
    }
    co_return backdrops;
}

void Backdrop::draw(QPainter& painter, const QRect& area) const
{
    if (image.isNull())
        return;
    // The shared picture itself is drawn, never a scaled or converted copy of it.
    const double s = image.width() / std::max(1.0, frame.width());
    // From points to picture pixels: a picture 2880 wide of a screen 1440 wide gives s = 2, so an
    // area of 200 × 80 at (100, 50) is read from 400 × 160 pixels at (200, 100).
    const QRectF source(area.x() * s, area.y() * s, area.width() * s, area.height() * s);
    painter.drawImage(QRectF(area), image, source);
}

QCoro::Task<std::vector<Backdrop>> Backdrop::captureWithoutCompositor()
{
    if (platform::DesktopCompositing::isActive())
        co_return std::vector<Backdrop>();
    auto capture = captureAll({});
    co_return co_await std::move(capture);
}

std::optional<QImage> Backdrop::crop(const Rect& rect, const std::vector<Backdrop>& backdrops)
{
    std::vector<Rect> frames;
    for (const Backdrop& backdrop : backdrops)
        frames.push_back(backdrop.frame);
    // The result is an index into frames, which was filled in the order of backdrops and so fits
    // both.
    const auto best = ScreenGeometry::bestMatch(rect, frames);
    if (!best)
        return std::nullopt;
    const Backdrop& backdrop = backdrops[*best];
    const Rect f = backdrop.frame.standardized();
    const Rect r = rect.intersection(f);
    if (f.width() <= 0 || backdrop.image.isNull())
        return std::nullopt;
    const double s = backdrop.image.width() / f.width();
    // Points count y upwards and picture rows count down, so the top row comes from the distance
    // between the upper edges. On a frame of 1440 × 900 at the origin with s = 2, a rectangle with
    // x 100 to 300 and y 700 to 800 becomes 400 × 200 pixels at (200, 200).
    const Rect pixels =
        Rect(s * (r.minX() - f.minX()), s * (f.maxY() - r.maxY()), s * r.width(), s * r.height()).integral();
    const QRect area(int(pixels.minX()), int(pixels.minY()), int(pixels.width()), int(pixels.height()));
    // QImage::copy fills whatever lies outside the picture with blank pixels, so the area is held
    // to the picture first.
    const QRect clipped = area & backdrop.image.rect();
    if (clipped.isEmpty())
        return std::nullopt;
    return backdrop.image.copy(clipped);
}

} // namespace pelmot
