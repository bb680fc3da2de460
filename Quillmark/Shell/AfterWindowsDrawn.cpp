/*
 * Watches windows through an event filter and runs the task at most once: after the last one is
 * drawn or destroyed, or at the time limit. The watch exists only while some window is undrawn and
 * owns itself, so callers hold no handle to it.
 */
#include "Quillmark/Shell/AfterWindowsDrawn.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <iterator>
#include <utility>

namespace pelmot {

void AfterWindowsDrawn::run(const std::vector<QWindow*>& windows, std::chrono::milliseconds limit, std::function<void()> task)
{
    std::vector<QWindow*> undrawn;
    std::ranges::copy_if(windows, std::back_inserter(undrawn), [](QWindow* window) { return !window->isExposed(); });
    if (undrawn.empty()) {
        task();
        return;
    }
    auto* watch = new AfterWindowsDrawn(undrawn, std::move(task));
    QTimer::singleShot(limit, watch, &AfterWindowsDrawn::finish);
}

AfterWindowsDrawn::AfterWindowsDrawn(const std::vector<QWindow*>& windows, std::function<void()> task)
    : m_task(std::move(task))
{
    for (QWindow* window : windows) {
        m_waiting.emplace_back(window);
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, &AfterWindowsDrawn::finishOnceAllDrawn, Qt::QueuedConnection);
    }
}

bool AfterWindowsDrawn::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
        watched->removeEventFilter(this);
        std::erase_if(m_waiting, [watched](const QPointer<QWindow>& window) { return window == watched; });
        // Queued: a window is drawn while its exposure is handled, after this filter has seen it.
        QMetaObject::invokeMethod(this, &AfterWindowsDrawn::finishOnceAllDrawn, Qt::QueuedConnection);
    }
    return false;
}

void AfterWindowsDrawn::finishOnceAllDrawn()
{
    std::erase_if(m_waiting, [](const QPointer<QWindow>& window) { return window.isNull(); });
    if (m_waiting.empty())
        finish();
}

void AfterWindowsDrawn::finish()
{
    // The limit timer and a queued finishOnceAllDrawn can both arrive before deleteLater takes
    // effect; an empty task marks the work as done.
    if (!m_task)
        return;
    for (const QPointer<QWindow>& window : m_waiting)
        if (window)
            window->removeEventFilter(this);
    m_waiting.clear();
    // The member is emptied before the call, so if the task spins an event loop and finish() is
    // entered again, it returns at the check above.
    std::exchange(m_task, nullptr)();
    deleteLater();
}

} // namespace pelmot
