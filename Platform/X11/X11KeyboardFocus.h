#pragma once

#include "Platform/KeyboardFocus.h"

namespace pelmot::platform::x11 {

// The window manager's active window where it names one, else the server's input focus; handed
// back with the window manager's activation request, which every EWMH manager honours from a
// pager, or straight through the server when no manager runs.
class X11KeyboardFocus final : public KeyboardFocus {
public:
    std::optional<uint32_t> holder() override;
    void giveTo(uint32_t window) override;
};

} // namespace pelmot::platform::x11
