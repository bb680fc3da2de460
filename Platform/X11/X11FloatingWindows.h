#pragma once

#include "Platform/FloatingWindows.h"

namespace pelmot::platform::x11 {

// EWMH: the desktop number "all" and the sticky and above states, set on the window before the
// window manager reads it and asked for again once it is mapped.
class X11FloatingWindows final : public FloatingWindows {
public:
    void keepOnAllDesktops(QWidget& window) override;
};

} // namespace pelmot::platform::x11
