#pragma once

#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct xcb_connection_t;

// What the X server and the window manager say about the windows on screen. Every function takes
// the connection to ask on: Qt's on the main thread, a private one on a worker.
namespace pelmot::platform::x11 {

struct StackedWindow {
    // The application's own window, which carries its title, class and process.
    uint32_t id = 0;
    // The child of the root that holds it: the window manager's frame, or the window itself when
    // nobody reparented it. Its rectangle is what the user sees as the window.
    uint32_t toplevel = 0;
    // Root pixels, y down, decorations included.
    QRect frame;
    std::optional<int32_t> pid;
    QString title;
    QString wmInstance;
    QString wmClass;
    // _NET_WM_WINDOW_OPACITY as a fraction, when set.
    std::optional<double> opacity;
    // A normal application window: not a dock, desktop, menu, tooltip or notification, not
    // override-redirect, not minimised.
    bool normalLevel = true;
    bool viewable = false;
    // Carries WM_STATE: the window manager looks after it (its top-level is then the frame).
    bool managed = false;

    bool operator==(const StackedWindow&) const = default;
};

// The managed windows from the front to the back: the window manager's stacking list when it keeps
// one, otherwise the root's children in the server's stacking order.
std::vector<StackedWindow> windowsFrontToBack(xcb_connection_t* connection);

// One window, described as above; nothing when it no longer exists.
std::optional<StackedWindow> describeWindow(xcb_connection_t* connection, uint32_t window);

// The child of the root that contains `window`; nothing when the window is gone.
std::optional<uint32_t> toplevelOf(xcb_connection_t* connection, uint32_t window);

// _NET_ACTIVE_WINDOW, or nothing when the window manager names none.
std::optional<uint32_t> activeWindow(xcb_connection_t* connection);

// Whether a compositing manager keeps every top-level window in its own off-screen picture.
bool compositingManagerRunning(xcb_connection_t* connection);

} // namespace pelmot::platform::x11
