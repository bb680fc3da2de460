/*
 * Names a key for display, first from a fixed table and then by the character the system keyboard
 * layout gives it, in upper case. A key with no name in either becomes "?".
 */
#include "Quillmark/Shell/KeyNames.h"

#include "Platform/KeyboardLayout.h"

namespace pelmot::KeyNames {

namespace {
struct SpecialKey {
    quint32 keyCode;
    const char* name;
};

// These keys have the same name on every layout.
constexpr SpecialKey special[] = {
    {36, "↩"},  {48, "⇥"},  {49, "Space"}, {51, "⌫"},  {53, "⎋"},  {117, "⌦"}, {123, "←"},
    {124, "→"}, {126, "↑"}, {125, "↓"},    {115, "↖"}, {119, "↘"}, {116, "⇞"}, {121, "⇟"},
    {122, "F1"}, {120, "F2"}, {99, "F3"},  {118, "F4"}, {96, "F5"}, {97, "F6"}, {98, "F7"},
    {100, "F8"}, {101, "F9"}, {109, "F10"}, {103, "F11"}, {111, "F12"},
};
} // namespace

QString name(qint64 keyCode)
{
    for (const SpecialKey& key : special)
        if (key.keyCode == keyCode)
            return QString::fromUtf8(key.name);
    // Rejected before the cast to quint32, which would turn -1 into 4294967295. The table
    // comparison above is done in 64 bits, so negative codes match nothing there.
    if (keyCode < 0 || keyCode > 0xFFFF)
        return QStringLiteral("?");
    const QString character = platform::KeyboardLayout::system().character(quint32(keyCode));
    return character.isEmpty() ? QStringLiteral("?") : character.toUpper();
}

} // namespace pelmot::KeyNames
