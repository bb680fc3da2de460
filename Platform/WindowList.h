#pragma once

#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pelmot::platform {

// What a window says of the application it belongs to; any part may be empty.
struct WindowIdentity {
    // The id a GTK application gives all its windows (_GTK_APPLICATION_ID): its desktop entry's id.
    QString applicationID;
    // WM_CLASS: the instance, then the class.
    QString wmInstance;
    QString wmClass;

    bool operator==(const WindowIdentity&) const = default;
};

// One window on screen as the display server and the window manager describe it.
struct StackedWindow {
    // The application's own window, which carries its title, class and process.
    uint32_t id = 0;
    // The child of the root that holds it: the window manager's frame, or the window itself when
    // nobody reparented it. Its rectangle is what the user sees as the window.
    uint32_t toplevel = 0;
    // The top-level's rectangle: native pixels, y down, decorations included.
    QRect frame;
    // What the user sees as the window, in the same pixels: `frame` without the invisible borders
    // a window manager may give it to resize by and to draw its shadow in, and without the
    // see-through margin a window that draws its own frame keeps around it for its shadow. Every
    // place that shows or takes "the window" uses this.
    QRect visibleFrame;
    std::optional<int32_t> pid;
    QString title;
    WindowIdentity identity;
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
