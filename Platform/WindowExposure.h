#pragma once

class QWindow;

namespace pelmot::platform::WindowExposure {

// Has `window` drawn once each time it is shown. Qt paints and flushes a window whole as soon as
// it is mapped; where the display server then reports the same map as an exposure too (X), Qt
// would flush the whole window again. Main thread; the window must have its native handle.
void paintOncePerShow(QWindow& window);

// Takes the top-level `window`, shown, off the screen and puts it back, without Qt's hiding and
// showing: Qt has a window it shows repaint and send all of its pixels, while one only mapped
// again is sent what it exposes, and only what was asked to repaint is painted. Qt takes the
// window for shown all the while. Main thread; nothing happens without X.
void takeOffScreen(QWindow& window);
void putBackOnScreen(QWindow& window);

// Gives the top-level `window`, mapped, the keyboard now, whatever the time of the last event this
// process saw: the server refuses a request dated before another window took the keyboard. Main
// thread; nothing happens without X.
void takeKeyboard(QWindow& window);

// Sends the keyboard from the top-level `window` to the root window, where unmapping the window
// would send it: for a window kept mapped where nothing shows it, which would otherwise go on
// taking what the user types. Main thread; nothing happens without X.
void releaseKeyboard(QWindow& window);

} // namespace pelmot::platform::WindowExposure
