#include "Quillmark/Shell/MemoryTrimmer.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <malloc.h>

namespace pelmot {

MemoryTrimmer::MemoryTrimmer(std::chrono::milliseconds pause, QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(pause);
    connect(&m_timer, &QTimer::timeout, this, [] { malloc_trim(0); });
    qApp->installEventFilter(this);
}

void MemoryTrimmer::shareThreadHeaps()
{
    // Two rather than one: with a single heap the threads that compress a capture in parallel
    // wait for each other's allocations, which made a capture measurably slower.
    mallopt(M_ARENA_MAX, 2);
}

bool MemoryTrimmer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
        m_timer.start();
    return false;
}

} // namespace pelmot
