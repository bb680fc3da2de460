#include "Platform/KeyboardLayout.h"

#include "Platform/X11/BackendChoice.h"
#include "Platform/X11/X11KeyboardLayout.h"

namespace pelmot::platform {

namespace {
class NoKeyboardLayout final : public KeyboardLayout {
public:
    std::optional<quint32> virtualKeyCode(quint32) override { return std::nullopt; }
    QString character(quint32) override { return {}; }
};
} // namespace

KeyboardLayout& KeyboardLayout::system() { return x11::chosenBackend<KeyboardLayout, x11::X11KeyboardLayout, NoKeyboardLayout>(); }

} // namespace pelmot::platform
