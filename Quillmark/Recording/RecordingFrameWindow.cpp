#include "Quillmark/Recording/RecordingFrameWindow.h"

#include "Platform/CoordinateSpace.h"
#include "Platform/FloatingWindows.h"
#include "Platform/Screens.h"
#include "Platform/WindowHints.h"

#include <QColor>

#include <algorithm>

namespace pelmot {

namespace {
// The frame's width around the area, in points.
constexpr int borderWidth = 3;
// The line: 2 points wide, 1 point off the frame's outer edge, in dashes of 6 points and gaps of 4
// along it from the top left corner, clockwise.
constexpr int lineInset = 1;
constexpr int lineWidth = 2;
constexpr int dashLength = 6;
constexpr int gapLength = 4;
} // namespace

RecordingFrameWindow::RecordingFrameWindow(const Rect& area, const QRect& side)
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
    const QRect frame = toQtRect(frameFor(area), platform::Screens::primaryHeight()).toRect();
    setGeometry(side.translated(frame.topLeft()));
    // Only the dashes are window: between them the recording and the user see what lies below.
    setMask(dashes(frame.size()).intersected(side).translated(-side.topLeft()));
    platform::WindowHints::system().fillByServer(*this, QColor(255, 59, 48));
}

std::vector<std::unique_ptr<RecordingFrameWindow>> RecordingFrameWindow::showFrame(const Rect& area)
{
    const QSize size = toQtRect(frameFor(area), platform::Screens::primaryHeight()).toRect().size();
    const QRegion shape = dashes(size);
    std::vector<std::unique_ptr<RecordingFrameWindow>> windows;
    for (const QRect& side : sides(size)) {
        // A side that no dash reaches would, without a shape, be filled whole.
        if (!shape.intersects(side))
            continue;
        auto window = std::make_unique<RecordingFrameWindow>(area, side);
        window->show();
        windows.push_back(std::move(window));
    }
    return windows;
}

Rect RecordingFrameWindow::frameFor(const Rect& area) { return area.insetBy(-borderWidth, -borderWidth); }

std::array<QRect, 4> RecordingFrameWindow::sides(const QSize& size)
{
    const int w = size.width();
    const int h = size.height();
    // The top and bottom sides take the corners.
    return {QRect(0, 0, w, borderWidth), QRect(w - borderWidth, borderWidth, borderWidth, h - 2 * borderWidth),
            QRect(0, h - borderWidth, w, borderWidth), QRect(0, borderWidth, borderWidth, h - 2 * borderWidth)};
}

QRegion RecordingFrameWindow::dashes(const QSize& size)
{
    // The line's corners, as offsets along it: it runs right, down, left and up again.
    const int right = size.width() - lineInset;
    const int bottom = size.height() - lineInset;
    const int across = right - lineInset;
    const int down = bottom - lineInset;
    // The part of the line from `from` to `to` along it that lies on one side, as pixels.
    const auto side = [&](int from, int to, int start, int length, auto place) {
        const int a = std::max(from, start);
        const int b = std::min(to, start + length);
        return a < b ? place(a - start, b - start) : QRect();
    };
    QRegion region;
    for (int from = 0; from < 2 * (across + down); from += dashLength + gapLength) {
        const int to = from + dashLength;
        region += side(from, to, 0, across, [&](int a, int b) { return QRect(lineInset + a, lineInset, b - a, lineWidth); });
        region += side(from, to, across, down,
                       [&](int a, int b) { return QRect(right - lineWidth, lineInset + a, lineWidth, b - a); });
        region += side(from, to, across + down, across,
                       [&](int a, int b) { return QRect(right - b, bottom - lineWidth, b - a, lineWidth); });
        region += side(from, to, 2 * across + down, down,
                       [&](int a, int b) { return QRect(lineInset, bottom - b, lineWidth, b - a); });
    }
    return region;
}

} // namespace pelmot
