/*
 * Turns key presses into combinations that don't depend on the layout's characters, and
 * combinations into readable text. A press goes from native scan code to virtual key code, and
 * only then are its modifier flags gathered into the Carbon mask.
 */
#include "Quillmark/Shared/HotKey.h"

#include "Platform/GlobalHotKeys.h"
#include "Platform/KeyLabels.h"
#include "Platform/KeyboardLayout.h"
#include "Quillmark/Shared/KeyNames.h"

#include <QHashFunctions>
#include <QKeyEvent>


namespace pelmot {

namespace CM = platform::CarbonModifiers;

HotKey HotKey::fromModifiers(quint32 keyCode, Qt::KeyboardModifiers modifiers)
{
    // Shift with Alt gives 512 | 2048 = 2560; a flag not tested below leaves no bit.
    quint32 carbon = 0;
    if (modifiers & Qt::MetaModifier)
        carbon |= CM::command;
    if (modifiers & Qt::ShiftModifier)
        carbon |= CM::shift;
    if (modifiers & Qt::AltModifier)
        carbon |= CM::option;
    if (modifiers & Qt::ControlModifier)
        carbon |= CM::control;
    return HotKey{.keyCode = keyCode, .carbonModifiers = carbon};
}

std::optional<HotKey> HotKey::fromKeyEvent(const QKeyEvent& event)
{
    const std::optional<quint32> keyCode =
        platform::KeyboardLayout::system().virtualKeyCode(event.nativeScanCode());
    if (!keyCode)
        return std::nullopt;
    return fromModifiers(*keyCode, event.modifiers());
}

QString HotKey::displayString() const
{
    return platform::KeyLabels::combination(carbonModifiers, KeyNames::name(keyCode));
}

size_t qHash(const HotKey& hotKey, size_t seed) noexcept
{
    // Hashes the same two fields that operator== compares, so equal combinations get equal hashes.
    return qHashMulti(seed, hotKey.keyCode, hotKey.carbonModifiers);
}

} // namespace pelmot
