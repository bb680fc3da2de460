/*
 * Answers questions about the desktop's windows from X11, or from a null backend that finds none,
 * so callers handle a missing display server like an empty desktop.
 */
#include "Platform/WindowList.h"

#include "Platform/X11/BackendChoice.h"
#include "Platform/X11/X11WindowList.h"

namespace pelmot::platform {

namespace {
class NoWindowList final : public WindowList {
public:
    std::vector<StackedWindow> frontToBack() override { return {}; }
    std::optional<StackedWindow> describe(uint32_t) override { return std::nullopt; }
    std::optional<uint32_t> activeWindow() override { return std::nullopt; }
};
} // namespace

WindowList& WindowList::system() { return x11::chosenBackend<WindowList, x11::X11WindowList, NoWindowList>(); }

} // namespace pelmot::platform
