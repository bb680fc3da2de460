#pragma once

class QWindow;

namespace pelmot::platform::WindowExposure {

// Has `window` drawn once each time it is shown. Qt paints and flushes a window whole as soon as
// it is mapped; where the display server then reports the same map as an exposure too (X), Qt
// would flush the whole window again. Main thread; the window must have its native handle.
void paintOncePerShow(QWindow& window);

} // namespace pelmot::platform::WindowExposure
