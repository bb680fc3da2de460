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

int X11KeyboardLayout::latinKey(quint32 nativeScanCode)
{
    if (nativeScanCode > 255)
        return 0;
    const quint32 keysym = KeyCodeMap::instance().latinKeysym(quint8(nativeScanCode));
    // Latin-1 keysyms are their characters; Qt names a letter key by its capital.
    return keysym ? QChar(char16_t(keysym)).toUpper().unicode() : 0;
}

} // namespace pelmot::platform::x11
