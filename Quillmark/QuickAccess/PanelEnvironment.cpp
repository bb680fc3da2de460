/*
 * Answers where panels may sit and converts between global points, with y up, and Qt's
 * coordinates, with y down. The member functions work from the replaceable screens callable, while
 * the static ones are the defaults that reach the real desktop.
 */
#include "Quillmark/QuickAccess/PanelEnvironment.h"

#include "Localization/FileDialogs.h"
#include "Platform/CoordinateSpace.h"
#include "Quillmark/Shared/ErrorAlert.h"

#include <QCursor>

#include <algorithm>
#include <cmath>

namespace pelmot {

namespace {

// How far apart two rectangles are at their closest; 0 when they touch or overlap.
double gap(const Rect& a, const Rect& b)
{
    // At most one of the two differences is positive, and overlap on an axis gives 0. Rectangles
    // 30 apart sideways and 40 apart in height are 50 apart.
    const double dx = std::max({0.0, a.minX() - b.maxX(), b.minX() - a.maxX()});
    const double dy = std::max({0.0, a.minY() - b.maxY(), b.minY() - a.maxY()});
    return std::hypot(dx, dy);
}

} // namespace

std::optional<platform::Screen> PanelEnvironment::screenContaining(Point point) const
{
    for (const platform::Screen& screen : screens())
        if (screen.frame.contains(point))
            return screen;
    return std::nullopt;
}

Rect PanelEnvironment::keptOnScreen(const Rect& frame) const
{
    // Fetched once, because the nearest screen is referred to inside this list until the end.
    const std::vector<platform::Screen> all = screens();
    if (all.empty() || std::ranges::any_of(all, [&](const platform::Screen& s) { return s.frame.intersects(frame); }))
        return frame;
    const platform::Screen& nearest =
        *std::ranges::min_element(all, {}, [&](const platform::Screen& s) { return gap(s.frame, frame); });
    const Rect& room = nearest.visibleFrame;
    // y grows upwards: a frame taller than the room keeps its top edge on the room's top.
    const double x = std::max(room.minX(), std::min(frame.minX(), room.maxX() - frame.width()));
    // In a room from 0 to 1000, a frame 200 high at -300 moves to 0. One 1200 high lands at -200,
    // so its top is at 1000.
    const double y = std::min(room.maxY() - frame.height(), std::max(frame.minY(), room.minY()));
    return Rect(x, y, frame.width(), frame.height());
}

double PanelEnvironment::primaryHeight() const { return platform::Screens::primaryHeight(screens()); }

QRectF PanelEnvironment::toQt(const Rect& rect) const { return toQtRect(rect, primaryHeight()); }

Rect PanelEnvironment::fromQt(const QRectF& rect) const { return fromQtRect(rect, primaryHeight()); }

// Being static, this has no screens callable to ask and measures against the real desktop.
Point PanelEnvironment::currentPointer() { return fromQtPoint(QCursor::pos(), platform::Screens::primaryHeight()); }

void PanelEnvironment::presentAlert(const CaptureError& error, QWidget* owner) { ErrorAlert::present(error, owner); }

std::optional<QString> PanelEnvironment::askSaveLocation(QWidget* owner, const QString& suggested)
{
    return FileDialogs::askSaveFile(owner, suggested);
}

} // namespace pelmot
