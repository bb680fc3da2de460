#pragma once

// Whether windows can be see-through on this desktop: a compositing manager blends them over
// what lies below. Without one, a translucent window shows whatever its buffer held (black).
namespace pelmot::platform::DesktopCompositing {

// Asked again on every call: a compositor may start or stop at any time. Main thread.
bool isActive();

} // namespace pelmot::platform::DesktopCompositing
