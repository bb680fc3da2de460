#pragma once

#include "Platform/ScreenGrabber.h"

#include <cstdint>
#include <expected>
#include <vector>

// Still pictures of the X screen for the capture layer. Both grabs may run on any thread (they
// share one private connection and shared-memory segment, one grab at a time); only
// `ownTopLevelWindows` needs the main thread.
namespace pelmot::platform::x11 {

// `area` of the root window (native pixels, clipped to the root), with those of `ownWindows` that
// overlap it taken out of the picture for the moment of the grab, and the pointer drawn on it
// when `withCursor`; first, when `settle`, the area is left to repaint where windows the
// application hid itself stood.
std::expected<QImage, CaptureFailure> grabArea(const QRect& area, bool withCursor,
                                               const std::vector<uint32_t>& ownWindows, bool settle);

// One window with its frame, as much of it as the user sees (`StackedWindow::visibleFrame`): no
// invisible border or see-through margin around it. When a compositing manager keeps the window's own picture, that is
// used, so windows in front of it do not show; otherwise it is cut from the screen, with
// `ownWindows` taken out as above.
std::expected<QImage, CaptureFailure> grabWindow(uint32_t window, const std::vector<uint32_t>& ownWindows);

// Opens the grab connection and takes one whole-screen picture, which is thrown away: the memory
// shared with the server is then mapped on both sides. Any thread.
void prepareGrabs();

// Has the server fill `window` at every exposure with `picture`, a picture `grabArea` gave, drawn
// from the memory it shares with the server; false, with nothing changed, where it cannot be. The
// window keeps that memory until `clearWindowBackground`. Any thread.
bool setWindowBackground(uint32_t window, const QImage& picture);
void clearWindowBackground(uint32_t window);

// The X ids of this application's visible top-level windows. Main thread only.
std::vector<uint32_t> ownTopLevelWindows();

} // namespace pelmot::platform::x11
