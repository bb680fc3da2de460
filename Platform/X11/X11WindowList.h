#pragma once

#include "Platform/WindowList.h"

namespace pelmot::platform::x11 {

// The window stack read on Qt's connection.
class X11WindowList final : public WindowList {
public:
    std::vector<StackedWindow> frontToBack() override;
    std::optional<StackedWindow> describe(uint32_t window) override;
    std::optional<uint32_t> activeWindow() override;
};

} // namespace pelmot::platform::x11
