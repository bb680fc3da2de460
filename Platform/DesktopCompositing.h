#pragma once

#include <QObject>

#include <memory>

namespace pelmot::platform::x11 {
class CompositorWatch;
}

// Whether windows can be see-through on this desktop: a compositing manager blends them over
// what lies below. Without one, a translucent window shows whatever its buffer held (black).
namespace pelmot::platform::DesktopCompositing {

// Asked again on every call: a compositing manager may start or stop at any time. Main thread.
bool isActive();

// Tells of a compositing manager's arrival and departure as soon as the display server announces
// them: a window that relies on one must change its looks before the desktop shows its black.
// Where the display server announces nothing, it never tells. Main thread.
class Changes final : public QObject {
    Q_OBJECT
public:
    static Changes& instance();
    ~Changes() override;

signals:
    // A compositing manager started or stopped; `active` is what isActive() answers now.
    void changed(bool active);

private:
    Changes();
    bool m_active;
    std::unique_ptr<x11::CompositorWatch> m_watch;
};

} // namespace pelmot::platform::DesktopCompositing
