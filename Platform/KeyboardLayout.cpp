#include "Platform/KeyboardLayout.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11KeyboardLayout.h"

namespace pelmot::platform {

namespace {
class NoKeyboardLayout final : public KeyboardLayout {
public:
    std::optional<quint32> virtualKeyCode(quint32) override { return std::nullopt; }
    QString character(quint32) override { return {}; }
};
} // namespace

KeyboardLayout& KeyboardLayout::system()
{
    static NoKeyboardLayout none;
    if (!x11::isAvailable())
        return none;
    static x11::X11KeyboardLayout layout;
    return layout;
}

} // namespace pelmot::platform
