/*
 * Gives the process its source of desktop-wide mouse and key events, chosen by `chosenBackend`
 * between the X11 monitor and one that refuses.
 */
#include "Platform/InputMonitor.h"

#include "Platform/X11/BackendChoice.h"
#include "Platform/X11/XInputMonitor.h"

namespace pelmot::platform {

namespace {
// No handler is kept and no token handed out, so removal has nothing to do.
class NoInputMonitor final : public InputMonitor {
public:
    std::optional<Token> addMouseDownMonitor(MouseDownHandler) override { return std::nullopt; }
    std::optional<Token> addKeyDownMonitor(KeyDownHandler) override { return std::nullopt; }
    void removeMonitor(Token) override {}
};
} // namespace

InputMonitor& InputMonitor::system() { return x11::chosenBackend<InputMonitor, x11::XInputMonitor, NoInputMonitor>(); }

} // namespace pelmot::platform
