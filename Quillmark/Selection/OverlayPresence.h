#pragma once

#include <QObject>

#include <functional>

namespace pelmot {

// Whether a selection's overlays cover the screens. They stand above every window the window
// manager stacks and hand the keyboard back when they go, so a window of ours that must be seen
// and typed into waits until they have gone. Main thread.
class OverlayPresence final : public QObject {
    Q_OBJECT
public:
    static OverlayPresence& shared();

    bool isShown() const { return m_shown > 0; }
    // Runs `action` now when no overlay is shown, else after the last one has gone and the events
    // of its going have been handled; never once `context` is gone.
    void afterOverlays(QObject* context, std::function<void()> action);

    // Told by each selection as its overlays come and go.
    void overlaysShown();
    void overlaysGone();

signals:
    void gone();

private:
    int m_shown = 0;
};

} // namespace pelmot
