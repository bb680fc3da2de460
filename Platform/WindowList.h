#pragma once

#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pelmot::platform {

// One window on screen as the display server and the window manager describe it.
struct StackedWindow {
    // The application's own window, which carries its title, class and process.
    uint32_t id = 0;
    // The child of the root that holds it: the window manager's frame, or the window itself when
    // nobody reparented it. Its rectangle is what the user sees as the window.
    uint32_t toplevel = 0;
    // Native pixels, y down, decorations included.
    QRect frame;
    std::optional<int32_t> pid;
    QString title;
    QString wmInstance;
    QString wmClass;
    // The window's opacity as a fraction, when set.
    std::optional<double> opacity;
    // A normal application window: not a dock, desktop, menu, tooltip or notification, not
    // override-redirect, not minimised.
    bool normalLevel = true;
    bool viewable = false;
    // The window manager looks after it (its top-level is then the frame).
    bool managed = false;

    bool operator==(const StackedWindow&) const = default;
};

// The windows of the desktop. Main thread.
class WindowList {
public:
    virtual ~WindowList() = default;

    // The display server's list; where there is none (offscreen tests) a list that is always empty.
    static WindowList& system();

    // The managed windows from the front to the back.
    virtual std::vector<StackedWindow> frontToBack() = 0;
    // One window; nothing when it no longer exists.
    virtual std::optional<StackedWindow> describe(uint32_t window) = 0;
    // The window the window manager names as active, if any.
    virtual std::optional<uint32_t> activeWindow() = 0;
};

} // namespace pelmot::platform
