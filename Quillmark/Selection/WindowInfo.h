#pragma once

#include "Platform/Geometry.h"
#include "Platform/WindowList.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace pelmot {

// One window of another application that the user may pick.
struct WindowInfo {
    // The X window id; the capture takes the window by it.
    uint32_t id = 0;
    int32_t pid = 0;
    // Global points, y up: what the user sees as the window, the window manager's frame included.
    // The highlight, the picture and the areas taken from a window all use it.
    Rect frame;
    QString owner;
    QString title;
    // What the window says of its application, which names the capture's source.
    platform::WindowIdentity identity;

    bool operator==(const WindowInfo&) const = default;

    // The pickable windows from the front to the back. Main thread; empty without an X server.
    static std::vector<WindowInfo> onScreen();

    // The rules of `onScreen` on an already read stack: normal windows of other processes that
    // are on screen, visible and at least 40 × 40 points. `frameInPoints` turns a window's visible
    // frame in root pixels into y-down points; `ownerName` names the application of a window.
    static std::vector<WindowInfo> fromStack(const std::vector<platform::StackedWindow>& stack, int32_t ownPID,
                                             double primaryHeight,
                                             const std::function<Rect(const platform::StackedWindow&)>& frameInPoints,
                                             const std::function<QString(const platform::StackedWindow&)>& ownerName);
};

} // namespace pelmot
