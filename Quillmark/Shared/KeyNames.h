#pragma once

#include <QString>

namespace pelmot::KeyNames {

// A key's display name: a fixed name for Return, Tab, Space, the editing and arrow keys, Print and
// F1 to F12 (see platform::KeyLabels); otherwise the key's Latin character (platform::KeyboardLayout::character), in upper case;
// "?" when the key produces no character or there is no keyboard layout to ask.
QString name(qint64 keyCode);

} // namespace pelmot::KeyNames
