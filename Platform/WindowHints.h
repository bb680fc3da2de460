#pragma once

#include <QList>

#include <optional>

class QColor;
class QRect;
class QRegion;
class QWidget;

namespace pelmot::platform {

// What our windows ask of the window manager and the display server beyond what Qt's window
// flags can say. Main thread.
class WindowHints {
public:
    virtual ~WindowHints() = default;

    // The display server's window manager; where there is none (offscreen tests) one that is
    // asked nothing.
    static WindowHints& system();

    // Puts a top-level window on every virtual desktop, so it stays in view when the user
    // switches desktops. Call before the window is first shown.
    virtual void showOnAllDesktops(QWidget& window) = 0;

    // Keeps a top-level window that stays on the bottom (Qt::WindowStaysOnBottomHint) and fills its
    // screen just above the desktop: below the panels and docks, which it would otherwise cover
    // while no window has the focus, on every virtual desktop, and out of window cycling, the
    // taskbar and the pager. A window that lets input through (Qt::WindowTransparentForInput) has
    // the frame the window manager puts around it let it through too, so a click reaches the
    // desktop. The window must be a plain one (Qt::Window): window managers lift a window that is
    // transient for its application, as Qt makes a tool window, above the application's others.
    // Call before the window is first shown.
    virtual void keepAboveDesktop(QWidget& window) = 0;

    // Gives the top-level `window`, shown or not, an entry in the taskbar or none. A window shown
    // later starts without one again, so call this each time before it shows.
    virtual void showInTaskbar(QWidget& window, bool shown) = 0;

    // Has the display server fill the top-level window, within its shape, with `colour`: a window
    // of one colour then needs no picture of its own, however large it is.
    virtual void fillByServer(QWidget& window, const QColor& colour) = 0;

    // Puts the top-level `window`, one the window manager leaves alone, at `geometry` in the display
    // server's own pixels and shows only `shape` (window pixels) of it. Qt places windows in points,
    // which on a scaled screen name only every second or third pixel edge; a window whose edges
    // must meet a given pixel is placed here, before it is shown, and Qt learns where it stands
    // from the server.
    virtual void placeInPixels(QWidget& window, const QRect& geometry, const QRegion& shape) = 0;

    // Stacks `window`, one the window manager leaves alone, directly below the shown top-level
    // `above` as the window manager framed it.
    virtual void stackBelow(QWidget& window, QWidget& above) = 0;

    // The shown top-level `windows` from the back to the front, as the display server stacks them
    // now; in the given order where nothing says. A window another program has embedded in one of
    // its own, as a tray embeds our tray icon, is left out: it is that program's to stack.
    virtual QList<QWidget*> backToFront(QList<QWidget*> windows) = 0;

    // Maps the top-level window for an instant, with not one pixel of it showing, and takes it off
    // again. xcompmgr and the compositing managers grown from it learn whether a window has an
    // alpha channel only when it is mapped: one moved or restacked before that gets the shadow of
    // an opaque window, and keeps it from its first showing on. Call right after creating the
    // window, before anything moves or shapes it.
    virtual void introduceToCompositor(QWidget& window) = 0;

    // Lets the pointer reach the shown top-level `window` only within `region` (window
    // coordinates); clicks elsewhere on it go to what lies below, as if it were not there. Qt
    // gives the whole window back the pointer when it stops being transparent for input, so call
    // again after that.
    virtual void limitInput(QWidget& window, const QRegion& region) = 0;

    // Cuts the top-level `window` down to `pixels`, a region in the window's own device pixels
    // rather than points, so that a curve steps by one pixel of the screen; given nothing, shows
    // the whole window again. Qt is not told: for Qt the window keeps no mask.
    virtual void cutTo(QWidget& window, const std::optional<QRegion>& pixels) = 0;
};

} // namespace pelmot::platform
