/*
 * Follows mouse presses across the desktop and passes each to the ring window of the screen it
 * falls on, converting from Qt's coordinates to global points and then to the window's own.
 */
#include "Quillmark/Recording/ClickHighlighter.h"

#include "Platform/CoordinateSpace.h"
#include "Platform/Screens.h"
#include "Quillmark/Recording/ClickRingWindow.h"

#include <QPointer>

namespace pelmot {

ClickHighlighter::ClickHighlighter(ClickHighlightColor color, platform::InputMonitor& monitor)
    : m_monitorSource(monitor)
{
    const RGB components = rgb(color);
    m_color = QColor::fromRgbF(float(components.red), float(components.green), float(components.blue));
    for (const platform::Screen& screen : platform::Screens::all())
        m_windows.push_back(std::make_unique<ClickRingWindow>(screen.frame));
    m_monitor = m_monitorSource.addMouseDownMonitor([self = QPointer(this)](const platform::InputMonitor::MouseDown& press) {
        // Qt's y runs down from the primary screen's top, while the frames compared in ring() have
        // y up.
        if (self)
            self->ring(fromQtPoint(press.location, platform::Screens::primaryHeight()), press.right);
    });
}

ClickHighlighter::~ClickHighlighter() { close(); }

std::vector<quint32> ClickHighlighter::windowIDs() const
{
    std::vector<quint32> ids;
    for (const auto& window : m_windows)
        ids.push_back(quint32(window->winId()));
    return ids;
}

void ClickHighlighter::close()
{
    if (m_monitor)
        m_monitorSource.removeMonitor(*m_monitor);
    // Clearing the token keeps a second close(), such as the destructor's, from removing the
    // monitor again.
    m_monitor.reset();
    for (const auto& window : m_windows)
        window->close();
    m_windows.clear();
}

void ClickHighlighter::ring(Point point, bool right)
{
    // The first frame holding the point takes the ring; a point outside them all draws nothing.
    // With maxY at 1080, a press at y = 1000 lands 80 below the window's top.
    for (const auto& window : m_windows) {
        const Rect frame = window->frame();
        if (!frame.contains(point))
            continue;
        // Window coordinates run down from the frame's top edge.
        window->addRing(QPointF(point.x - frame.minX(), frame.maxY() - point.y), m_color, right);
        return;
    }
}

} // namespace pelmot
