#pragma once

#include "Platform/GlobalHotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <map>

namespace pelmot::platform::x11 {

// Global hot keys as passive key grabs on the root window of Qt's connection. Each combination is
// grabbed in every state of Caps Lock and Num Lock so that the locks do not disable it, and each
// grab request is checked, so a combination another client holds is refused as a whole. The
// requests of all the combinations added together are checked after one round trip. The
// connection asks for detectable auto-repeat, so a held key gives one press and one release.
class KeyGrabber final : public QObject, public GlobalHotKeys, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Nothing when Qt does not run on X11.
    static KeyGrabber* instance();
    ~KeyGrabber() override;

    std::vector<bool> add(std::span<const Combination> combinations) override;
    void remove(quint32 identifier) override;
    void setHandler(std::function<void(quint32 identifier, bool released)> handler) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        // What the caller asked for, kept to grab again when the keyboard changes.
        quint32 virtualKeyCode;
        quint32 carbonModifiers;
        // What is grabbed on the server now; keycode 0 while the key has no place on the keyboard.
        quint8 keycode = 0;
        quint16 modifiers = 0;
        quint16 numLock = 0;
        bool pressed = false;
        quint32 lastEventTime = 0; // X server time of the last press or repeat
    };
    struct ModifierMasks {
        quint16 alt = 0;
        quint16 super = 0;
        quint16 numLock = 0;
    };

    KeyGrabber();
    const ModifierMasks& masks();
    quint16 xModifiers(quint32 carbonModifiers);
    // Fills in the grab's server side from the keyboard as it is now; false, with keycode 0, when
    // the key has no place on it.
    bool locate(Grab& grab);
    // Grabs what `locate` filled in for each, all checked in one round trip; false, with nothing
    // held and keycode 0, for each one refused.
    std::vector<bool> grabEverywhere(std::span<Grab* const> grabs);
    void ungrabEverywhere(const Grab& grab);
    // After a new keyboard or layout the same keys may have other key codes or modifier bits.
    void grabAgain();

    std::map<quint32, Grab> m_grabs;
    std::function<void(quint32, bool)> m_handler;
    std::optional<ModifierMasks> m_masks;
    bool m_grabAgainQueued = false;
};

} // namespace pelmot::platform::x11
