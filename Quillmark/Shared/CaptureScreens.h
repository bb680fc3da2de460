#pragma once

#include "Platform/Geometry.h"
#include "Platform/Screens.h"

#include <QImage>
#include <QString>

#include <optional>
#include <vector>

// Which screen counts as the active one, the desktop picture under a window, and whether a capture
// file lies in the private media folder. Main thread; none of them fails.
namespace pelmot::CaptureScreens {

// The frames of all screens, the primary one first.
std::vector<Rect> frames();
// The frame of the screen under the mouse pointer, else the primary screen's, else zero.
Rect activeScreenFrame();
// The same rule on given values: the first screen whose frame contains `mouse`.
Rect activeScreenFrame(Point mouse, const std::vector<platform::Screen>& screens);
// The pivot of every flip to capture space (`platform::Screens::primaryHeight`), 0 without a screen.
double primaryHeight();
// The frame of the first screen that `rect` touches, else the one under the mouse.
Rect screenFrameTouching(const Rect& rect);
// The backing scale of the first screen that `rect` touches; 2 when it touches none.
double scaleOfScreenTouching(const Rect& rect);
// The backing scale of the screen that holds most of `rect`, the one an area capture takes its
// pixels from; the primary screen's when it lies on none, 1 without a screen.
double scaleOfScreenHolding(const Rect& rect);
// The desktop picture of the first screen `rect` touches (else the primary screen), as the desktop
// shows it there, at the screen's native size. Nothing when no background of the desktop is known.
std::optional<QImage> wallpaper(const Rect& rect);

// Whether `path` names `folder` itself or something inside it, compared by whole path components
// after "." and ".." are resolved, so that "media-old" is not inside "media".
bool isInsideFolder(const QString& path, const QString& folder);

} // namespace pelmot::CaptureScreens
