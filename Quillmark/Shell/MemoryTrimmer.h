#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

namespace pelmot {

// Hands the memory a closed window freed back to the system. Its widgets, pictures and decoders
// go when it closes, but the allocator keeps the freed pages for later use, which for a tray
// program that then idles for hours is never. So a while after a window of this program was last
// hidden, the allocator is told to return what it holds unused; the pause lets a window that is
// closed and reopened at once, or a burst of pop-ups, come and go first.
class MemoryTrimmer : public QObject {
    Q_OBJECT
public:
    explicit MemoryTrimmer(std::chrono::milliseconds pause = std::chrono::seconds(5), QObject* parent = nullptr);

    // Keeps the allocator to two heaps that all threads share. It otherwise opens a heap for each
    // thread that runs beside others, up to eight per core, and keeps the free room at the top of
    // each one but the main heap, which the trim cannot give back: the worker threads of captures
    // and the media player's threads left tens of megabytes that way. Takes effect only when
    // called before any thread has been started.
    static void shareThreadHeaps();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer m_timer;
};

} // namespace pelmot
