#pragma once

#include <functional>

class QWindow;

// A hidden window can hand its pixels to the display server without being seen, so that the
// memory of its buffers is already in place on both sides when it is first shown. Main thread.
namespace pelmot::platform::UnseenDrawing {

// Maps `window`, a hidden top-level that the window manager leaves alone, where the server draws
// it into memory of its own and never onto the screen; runs `draw`, which flushes the window's
// pixels; unmaps it, and waits until the server is done with them. `draw` may run more than once.
// Answers false without running `draw` where no window can be kept off screen that way: without
// X, or without the Composite extension.
bool draw(QWindow& window, const std::function<void()>& draw);

} // namespace pelmot::platform::UnseenDrawing
