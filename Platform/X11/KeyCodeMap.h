#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

struct xkb_context;
struct xkb_keymap;

namespace pelmot::platform::x11 {

// Virtual key codes (the key positions stored shortcuts use) to the X key codes of this keyboard
// and back, and the characters the current layout puts on keys. Everything goes through the key
// names of the server's XKB keymap ("AE04" is the 4 key), so no assumption is made about the
// server's key-code numbering. The keymap is read once and again after the server reports a
// change of keyboard or layout. Main thread only.
class KeyCodeMap : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    static KeyCodeMap& instance();
    ~KeyCodeMap() override;

    // Nothing when the key code has no place on this keyboard or there is no X server.
    std::optional<quint8> xKeyCode(quint32 virtualKeyCode);
    std::optional<quint32> virtualKeyCode(quint8 xKeyCode);
    // The key's label: what the first layout with a Latin character on the key types there without
    // modifiers, or, where no layout has one, the US layout. Dead keys give their accent, keypad
    // keys what they type with Num Lock. Empty when the key types nothing.
    QString character(quint32 virtualKeyCode);
    // The keysym at the first level of the first layout, 0 when there is none; modifier keys are
    // recognised by it.
    quint32 baseKeysym(quint8 xKeyCode);
    // The printable Latin-1 keysym at the first level of the first layout that has one on the key;
    // where no layout has, the key's keysym in the US layout. 0 when there is none.
    quint32 latinKeysym(quint8 xKeyCode);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // The server's keyboard or layout changed; key codes and characters are read again on demand.
    void keymapChanged();

private:
    KeyCodeMap();
    bool ensureKeymap();
    void dropKeymap();
    struct LatinSymbol {
        xkb_keymap* keymap = nullptr;
        quint32 keycode = 0;
        quint32 layout = 0;
        quint32 keysym = 0;
    };
    // The first layout's symbol on the key that `accepts` takes, else the US layout's.
    LatinSymbol latinSymbol(quint8 xKeyCode, bool (*accepts)(quint32 keysym));

    xkb_context* m_context = nullptr;
    xkb_keymap* m_keymap = nullptr;
    // The US layout, compiled once for keyboards whose layouts have no Latin letters.
    xkb_keymap* m_usKeymap = nullptr;
    qint32 m_deviceID = -1;
    quint8 m_xkbEventBase = 0;
    bool m_extensionReady = false;
    // Indexed by virtual key code; 0 where no X key is at that position.
    std::array<quint8, 128> m_toX{};
    // Indexed by X key code; -1 where the key has no virtual key code.
    std::array<qint16, 256> m_toVirtual{};
};

} // namespace pelmot::platform::x11
