/*
 * Converts a hot key between its forms: Qt modifiers or a key event on the way in, JSON in both
 * directions, and text for display. Each form meets in the same pair, a virtual key code and a
 * mask of Carbon modifier bits. Input that cannot be expressed as that pair yields nullopt rather
 * than a partly filled key.
 */
#include "Quillmark/Shell/HotKey.h"

#include "Platform/GlobalHotKeys.h"
#include "Platform/X11/KeyCodeMap.h"
#include "Quillmark/Shell/KeyNames.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QKeyEvent>

#include <cmath>

namespace pelmot {

namespace CM = platform::CarbonModifiers;

// Meta, not Control, becomes command, so Ctrl+Shift is stored as control|shift. Other Qt
// modifiers, such as the keypad flag, are dropped.
HotKey HotKey::fromModifiers(quint32 keyCode, Qt::KeyboardModifiers modifiers)
{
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
    // On X11 the native scan code is the X key code.
    const quint32 xKeyCode = event.nativeScanCode();
    // Checked before the narrowing below, where 294 would wrap to 38 and pass for another key.
    if (xKeyCode > 255)
        return std::nullopt;
    const std::optional<quint32> keyCode = platform::x11::KeyCodeMap::instance().virtualKeyCode(quint8(xKeyCode));
    if (!keyCode)
        return std::nullopt;
    return fromModifiers(*keyCode, event.modifiers());
}

// The symbols come in a fixed order whatever was pressed first: Meta+Shift with key code 49 reads
// "⇧⌘Space".
QString HotKey::displayString() const
{
    QString text;
    if (carbonModifiers & CM::control)
        text += QStringLiteral("⌃");
    if (carbonModifiers & CM::option)
        text += QStringLiteral("⌥");
    if (carbonModifiers & CM::shift)
        text += QStringLiteral("⇧");
    if (carbonModifiers & CM::command)
        text += QStringLiteral("⌘");
    return text + KeyNames::name(keyCode);
}

namespace {
// JSON numbers arrive as doubles, so range and wholeness are checked before the cast: -1, 2.5 and
// 4294967296 are refused, 4294967295 is accepted.
std::optional<quint32> unsigned32(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number < 0 || number > 4294967295.0 || std::floor(number) != number)
        return std::nullopt;
    return quint32(number);
}
} // namespace

std::optional<HotKey> HotKey::fromJSON(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<quint32> keyCode = unsigned32(object.value(QLatin1String("keyCode")));
    const std::optional<quint32> modifiers = unsigned32(object.value(QLatin1String("carbonModifiers")));
    // A missing member reads as undefined, which is no number, so both members must be present.
    if (!keyCode || !modifiers)
        return std::nullopt;
    return HotKey{.keyCode = *keyCode, .carbonModifiers = *modifiers};
}

QJsonValue HotKey::toJSON() const
{
    // qint64 holds every quint32 value without turning large ones negative, which fromJSON would
    // refuse.
    return QJsonObject{{QLatin1String("keyCode"), qint64(keyCode)},
                       {QLatin1String("carbonModifiers"), qint64(carbonModifiers)}};
}

size_t qHash(const HotKey& hotKey, size_t seed) noexcept
{
    return qHashMulti(seed, hotKey.keyCode, hotKey.carbonModifiers);
}

} // namespace pelmot
