#include "Quillmark/Recording/RecordingFrameWindow.h"

#include "Platform/CoordinateSpace.h"
#include "Platform/Screens.h"
#include "Platform/WindowHints.h"

#include <QColor>

#include <algorithm>

namespace pelmot {

namespace {
// The frame's width around the area, in points.
constexpr int borderWidth = 3;
// The line: 2 points wide, 1 point off the window's outer edge, in dashes of 6 points and gaps of 4
// along it from the top left corner, clockwise.
constexpr int lineInset = 1;
constexpr int lineWidth = 2;
constexpr int dashLength = 6;
constexpr int gapLength = 4;
} // namespace

RecordingFrameWindow::RecordingFrameWindow(const Rect& area)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
                           | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
{
    // A screen-sized picture of a few red dashes would cost its every page, and drawing it, on
    // each start: the server paints the dashes from the window's shape and background instead.
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setGeometry(toQtRect(frameFor(area), platform::Screens::primaryHeight()).toRect());
    // Only the dashes are window: the recording grabs the whole screen, and the area itself and
    // everything between the dashes show what lies below.
    setMask(dashes(size()));
    platform::WindowHints::system().fillByServer(*this, QColor(255, 59, 48));
}

Rect RecordingFrameWindow::frameFor(const Rect& area) { return area.insetBy(-borderWidth, -borderWidth); }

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
