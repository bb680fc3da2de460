/*
 * Labels a key by its fixed name if it has one, else by the character the keyboard layout gives.
 */
#include "Quillmark/Shared/KeyNames.h"

#include "Platform/KeyLabels.h"
#include "Platform/KeyboardLayout.h"

namespace pelmot::KeyNames {

QString name(qint64 keyCode)
{
    // Checked before the cast to quint32, which would turn -1 into 4294967295.
    if (keyCode < 0 || keyCode > 0xFFFF)
        return QStringLiteral("?");
    if (const QString fixed = platform::KeyLabels::fixedName(quint32(keyCode)); !fixed.isEmpty())
        return fixed;
    const QString character = platform::KeyboardLayout::system().character(quint32(keyCode));
    return character.isEmpty() ? QStringLiteral("?") : character.toUpper();
}

} // namespace pelmot::KeyNames
