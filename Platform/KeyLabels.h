#pragma once

#include <QString>

namespace pelmot::platform::KeyLabels {

// How a key combination is written wherever a person reads it, in the words Qt's menus use on
// this desktop: modifiers in the order Super, Ctrl, Alt, Shift, each followed by "+", then the key
// ("Alt+Shift+3", "Ctrl+Alt+Return").

// The fixed name of a key whose character says nothing ("Return", "Backspace", "Left", "Print",
// "F5"), by virtual key code; empty for keys that are named by what they type.
QString fixedName(quint32 virtualKeyCode);
// `keyName` after the names of the modifiers in the Carbon mask (command is Super, option Alt).
QString combination(quint32 carbonModifiers, const QString& keyName);

} // namespace pelmot::platform::KeyLabels
