#pragma once

#include "Platform/KeyboardLayout.h"

namespace pelmot::platform::x11 {

// The server's XKB keymap, through the shared key-code map.
class X11KeyboardLayout final : public KeyboardLayout {
public:
    std::optional<quint32> virtualKeyCode(quint32 nativeScanCode) override;
    QString character(quint32 virtualKeyCode) override;
    int latinKey(quint32 nativeScanCode) override;
};

} // namespace pelmot::platform::x11
