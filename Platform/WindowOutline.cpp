/*
 * Cuts a window to the pixels its outline fills completely while no compositing manager runs, and
 * lifts the cut while one does. Both a change of compositing and the window's own events, seen
 * through an event filter, lead to refresh(). That asks for the compositing state anew, calls the
 * outline function for the window as it is now, and passes the resulting region to WindowHints.
 */
#include "Platform/WindowOutline.h"

#include "Platform/DesktopCompositing.h"
#include "Platform/WindowHints.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <vector>

namespace pelmot::platform {

WindowOutline::WindowOutline(QWidget& window, std::function<QPainterPath()> outline)
    : QObject(&window)
    , m_window(window)
    , m_outline(std::move(outline))
{
    window.installEventFilter(this);
    connect(&DesktopCompositing::Changes::instance(), &DesktopCompositing::Changes::changed, this, &WindowOutline::refresh);
}

QRegion WindowOutline::coveredPixels(const QPainterPath& outline, double ratio, QSize pixels)
{
    QImage coverage(pixels, QImage::Format_Alpha8);
    if (coverage.isNull())
        return {};
    coverage.fill(0);
    QPainter painter(&coverage);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(ratio, ratio);
    painter.fillPath(outline, Qt::black);
    painter.end();

    // Rows alike, as most are between the corners, make one rectangle together.
    QRegion covered;
    std::vector<std::pair<int, int>> runs;
    std::vector<std::pair<int, int>> previous;
    int since = 0;
    // Adds the rows from `since` up to, but not including, `row` as one rectangle per run. With
    // runs 1-3 in row 0 and 0-4 in rows 1 and 2, this gives a 2x1 rectangle and a 4x2 one.
    const auto close = [&](int row) {
        for (const auto& [from, to] : previous)
            covered += QRect(from, since, to - from, row - since);
    };
    for (int y = 0; y < coverage.height(); ++y) {
        const uchar* line = coverage.constScanLine(y);
        runs.clear();
        for (int x = 0; x < coverage.width();) {
            // Antialiasing leaves a partly covered pixel below 255, so only full coverage counts.
            while (x < coverage.width() && line[x] != 255)
                ++x;
            const int from = x;
            while (x < coverage.width() && line[x] == 255)
                ++x;
            if (x > from)
                runs.emplace_back(from, x);
        }
        if (runs != previous) {
            close(y);
            previous = runs;
            since = y;
        }
    }
    close(coverage.height());
    return covered;
}

void WindowOutline::refresh()
{
    // Not made yet: it is cut once it is, before it first shows.
    if (!m_window.internalWinId())
        return;
    if (const bool cuts = !DesktopCompositing::isActive(); cuts != m_cuts) {
        // Set before update(), so that the scheduled paint finds cuts() already giving the new
        // state.
        m_cuts = cuts;
        m_window.update();
    }
    if (!m_cuts) {
        WindowHints::system().cutTo(m_window, std::nullopt);
        return;
    }
    const double ratio = m_window.devicePixelRatioF();
    WindowHints::system().cutTo(m_window, coveredPixels(m_outline(), ratio, (QSizeF(m_window.size()) * ratio).toSize()));
}

bool WindowOutline::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::WinIdChange:
    case QEvent::ScreenChangeInternal:
        refresh();
        break;
    default:
        break;
    }
    // The events are only watched; the window still has to handle them itself.
    return false;
}

} // namespace pelmot::platform
