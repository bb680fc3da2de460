#include "Quillmark/Recording/RecordingFrameWindow.h"

#include "Platform/FloatingWindows.h"
#include "Platform/NativePixels.h"
#include "Platform/WindowHints.h"
#include "RecordingKit/RecordingGeometry.h"

#include <QColor>

#include <algorithm>
#include <array>
#include <cmath>

namespace pelmot {

namespace {

// The frame in points: 3 wide around the area; its line 2 wide, from 0.5 to 2.5 outside the area,
// in dashes of 6 and gaps of 4 along it from the top left corner, clockwise.
constexpr double borderWidth = 3;
constexpr double lineInner = 0.5;
constexpr double lineOuter = 2.5;
constexpr double dashLength = 6;
constexpr double gapLength = 4;

// The same in whole pixels of one display, each distance from the area rounded down: exact at two
// pixels a point, while at one or one and a half the line's half-point gap to the area rounds
// away. Either way the line starts at the first pixel outside the area or further out.
struct Measures {
    int border = 0;
    int lineInset = 0;
    int lineWidth = 0;
    int dash = 0;
    int gap = 0;
};

Measures measuresAt(double scale)
{
    const auto pixels = [scale](double points) { return std::max(1, int(std::floor(points * scale))); };
    const int inner = int(std::floor(lineInner * scale));
    const int outer = pixels(lineOuter);
    return {pixels(borderWidth), pixels(borderWidth) - outer, outer - inner, pixels(dashLength), pixels(gapLength)};
}

// The dashes of a frame of `size` pixels.
QRegion dashes(const QSize& size, const Measures& m)
{
    // The line's corners, as offsets along it: it runs right, down, left and up again.
    const int right = size.width() - m.lineInset;
    const int bottom = size.height() - m.lineInset;
    const int across = right - m.lineInset;
    const int down = bottom - m.lineInset;
    // The part of the line from `from` to `to` along it that lies on one side, as pixels.
    const auto side = [&](int from, int to, int start, int length, auto place) {
        const int a = std::max(from, start);
        const int b = std::min(to, start + length);
        return a < b ? place(a - start, b - start) : QRect();
    };
    QRegion region;
    for (int from = 0; from < 2 * (across + down); from += m.dash + m.gap) {
        const int to = from + m.dash;
        region += side(from, to, 0, across,
                       [&](int a, int b) { return QRect(m.lineInset + a, m.lineInset, b - a, m.lineWidth); });
        region += side(from, to, across, down,
                       [&](int a, int b) { return QRect(right - m.lineWidth, m.lineInset + a, m.lineWidth, b - a); });
        region += side(from, to, across + down, across,
                       [&](int a, int b) { return QRect(right - b, bottom - m.lineWidth, b - a, m.lineWidth); });
        region += side(from, to, 2 * across + down, down,
                       [&](int a, int b) { return QRect(m.lineInset, bottom - b, m.lineWidth, b - a); });
    }
    return region;
}

} // namespace

RecordingFrameWindow::RecordingFrameWindow(const Side& side)
{
    setObjectName(QStringLiteral("RecordingFrame"));
    platform::FloatingWindows::setUp(*this, Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus
                                                | Qt::NoDropShadowWindowHint);
    // A screen-sized picture of a few red dashes would cost its every page, and drawing it, on
    // each start: the server paints the dashes from the window's shape and background instead.
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    // A window with an alpha channel, from which xcompmgr and the compositing managers grown from
    // it cast no shadow: one cast inwards would darken the edge of the recorded area.
    setAttribute(Qt::WA_TranslucentBackground);
    // Qt is told the nearest place it can name, the server the very pixels, which on a scaled
    // screen may lie between two of Qt's.
    setGeometry(platform::toLogical(side.geometry).toAlignedRect());
    platform::WindowHints& hints = platform::WindowHints::system();
    hints.fillByServer(*this, QColor(255, 59, 48));
    // Known to be see-through before it moves, or a compositing manager shades it as opaque.
    hints.introduceToCompositor(*this);
    hints.placeInPixels(*this, side.geometry, side.dashes.translated(-side.geometry.topLeft()));
}

std::vector<std::unique_ptr<RecordingFrameWindow>> RecordingFrameWindow::showFrame(const Rect& area)
{
    // The very pixels the recorder takes, so that no rounding of the frame's own can reach them.
    const auto source = RecordingGeometry::source(area, RecordingGeometry::displays());
    if (!source)
        return {};
    std::vector<std::unique_ptr<RecordingFrameWindow>> windows;
    for (const Side& side : sides(source->pixels, source->scale)) {
        auto window = std::make_unique<RecordingFrameWindow>(side);
        window->show();
        windows.push_back(std::move(window));
    }
    return windows;
}

std::vector<RecordingFrameWindow::Side> RecordingFrameWindow::sides(const QRect& pixels, double scale)
{
    const Measures m = measuresAt(scale);
    const int b = m.border;
    const QRect frame = pixels.adjusted(-b, -b, b, b);
    const QRegion shape = dashes(frame.size(), m).translated(frame.topLeft());
    const int w = frame.width();
    const int h = frame.height();
    // The top and bottom sides take the corners.
    const std::array<QRect, 4> cuts = {QRect(0, 0, w, b), QRect(w - b, b, b, h - 2 * b), QRect(0, h - b, w, b),
                                       QRect(0, b, b, h - 2 * b)};
    std::vector<Side> sides;
    for (const QRect& cut : cuts) {
        const QRect geometry = cut.translated(frame.topLeft());
        // A side that no dash reaches would, without a shape, be filled whole.
        const QRegion onSide = shape.intersected(geometry);
        if (!onSide.isEmpty())
            sides.push_back({geometry, onSide});
    }
    return sides;
}

} // namespace pelmot
