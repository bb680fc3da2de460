#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <vector>

class QWindow;

namespace pelmot {

// Runs a task once each of some windows has been drawn for the first time: work those windows do
// not need then waits until the person sees them, not the other way round. Nothing waits past a
// limit, nor for a window that goes before it is drawn.
class AfterWindowsDrawn final : public QObject {
public:
    // Runs `task` on the main thread after every one of `windows` was first drawn, or once `limit`
    // has passed; at once when each is drawn already. The watch deletes itself when it has run.
    static void run(const std::vector<QWindow*>& windows, std::chrono::milliseconds limit, std::function<void()> task);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AfterWindowsDrawn(const std::vector<QWindow*>& windows, std::function<void()> task);
    void finishOnceAllDrawn();
    void finish();

    std::vector<QPointer<QWindow>> m_waiting;
    std::function<void()> m_task;
};

} // namespace pelmot
