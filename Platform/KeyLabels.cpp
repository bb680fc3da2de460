/*
 * Turns virtual key codes and Carbon modifier masks into the text shown for a shortcut, using two
 * constant tables. A caller passes the key's name, fixed or typed, to `combination`, which puts
 * the modifier names before it.
 */
#include "Platform/KeyLabels.h"

#include "Platform/GlobalHotKeys.h"

#include <QStringList>

namespace pelmot::platform::KeyLabels {

namespace {
struct FixedKey {
    quint32 virtualKeyCode;
    const char* name;
};

// The same on every layout. F13 has no key of its own here: its place is Print Screen's.
constexpr FixedKey fixedKeys[] = {
    {36, "Return"}, {76, "Enter"}, {48, "Tab"},   {49, "Space"}, {51, "Backspace"}, {53, "Esc"},
    {117, "Del"},   {114, "Ins"},  {123, "Left"}, {124, "Right"}, {126, "Up"},       {125, "Down"},
    {115, "Home"},  {119, "End"},  {116, "PgUp"}, {121, "PgDown"}, {105, "Print"},
    {122, "F1"},    {120, "F2"},   {99, "F3"},    {118, "F4"},   {96, "F5"},         {97, "F6"},
    {98, "F7"},     {100, "F8"},   {101, "F9"},   {109, "F10"},  {103, "F11"},       {111, "F12"},
};

struct Modifier {
    quint32 mask;
    const char* name;
};

// The order of the rows is the order in which the names are written.
constexpr Modifier modifiers[] = {
    {CarbonModifiers::command, "Super"},
    {CarbonModifiers::control, "Ctrl"},
    {CarbonModifiers::option, "Alt"},
    {CarbonModifiers::shift, "Shift"},
};
} // namespace

QString fixedName(quint32 virtualKeyCode)
{
    for (const FixedKey& key : fixedKeys)
        if (key.virtualKeyCode == virtualKeyCode)
            return QString::fromLatin1(key.name);
    // Tells the caller that the key has no fixed name, so its label must come from elsewhere.
    return {};
}

QString combination(quint32 carbonModifiers, const QString& keyName)
{
    QStringList parts;
    // Command and shift with the key name "F5" collect Super, Shift and F5, joined as
    // "Super+Shift+F5". Mask bits without a row are ignored.
    for (const Modifier& modifier : modifiers)
        if (carbonModifiers & modifier.mask)
            parts << QString::fromLatin1(modifier.name);
    // A modifier held alone is named without a dangling "+".
    if (!keyName.isEmpty())
        parts << keyName;
    return parts.join(u'+');
}

} // namespace pelmot::platform::KeyLabels
