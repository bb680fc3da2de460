#include "Platform/X11/X11KeyboardLayout.h"

#include "Platform/X11/KeyCodeMap.h"

namespace pelmot::platform::x11 {

std::optional<quint32> X11KeyboardLayout::virtualKeyCode(quint32 nativeScanCode)
{
    // A key event's native scan code is the X key code.
    if (nativeScanCode > 255)
        return std::nullopt;
    return KeyCodeMap::instance().virtualKeyCode(quint8(nativeScanCode));
}

QString X11KeyboardLayout::character(quint32 virtualKeyCode) { return KeyCodeMap::instance().character(virtualKeyCode); }

} // namespace pelmot::platform::x11
