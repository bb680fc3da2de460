#pragma once

#include <QColor>
#include <QRect>

#include <optional>

struct xcb_connection_t;

// What the X server says about the system tray and the panels it may sit in.
namespace pelmot::platform::x11 {

// The "normal" colour the system tray of the first screen asks its icons to take
// (_NET_SYSTEM_TRAY_COLORS on the window that owns the tray's selection); nothing when no tray runs
// or it names none.
std::optional<QColor> trayForeground(xcb_connection_t* connection);

// The frame of the largest dock (a panel) among the windows the window manager keeps, in native
// pixels; nothing when there is none.
std::optional<QRect> largestDock(xcb_connection_t* connection);

} // namespace pelmot::platform::x11
