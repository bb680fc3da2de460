/*
 * Gives the process its view of the keyboard focus, chosen by `chosenBackend` between the X11 one
 * and one that reports no holder and ignores requests.
 */
#include "Platform/KeyboardFocus.h"

#include "Platform/X11/BackendChoice.h"
#include "Platform/X11/X11KeyboardFocus.h"

namespace pelmot::platform {

namespace {
class NoKeyboardFocus final : public KeyboardFocus {
public:
    std::optional<uint32_t> holder() override { return std::nullopt; }
    void giveTo(uint32_t) override {}
};
} // namespace

KeyboardFocus& KeyboardFocus::system()
{
    return x11::chosenBackend<KeyboardFocus, x11::X11KeyboardFocus, NoKeyboardFocus>();
}

} // namespace pelmot::platform
