#pragma once

#include "Platform/GlobalHotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <map>

namespace pelmot::platform::x11 {

// Global hot keys as passive key grabs on the root window of Qt's connection. Each combination is
// grabbed in every state of Caps Lock and Num Lock so that the locks do not disable it, and each
// grab request is checked, so a combination another client holds is refused as a whole. The
// connection asks for detectable auto-repeat, so a held key gives one press and one release.
class KeyGrabber final : public QObject, public GlobalHotKeys, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Nothing when Qt does not run on X11.
    static KeyGrabber* instance();
    ~KeyGrabber() override;

    bool add(quint32 identifier, quint32 keyCode, quint32 carbonModifiers) override;
    void remove(quint32 identifier) override;
    void setHandler(std::function<void(quint32 identifier, bool released)> handler) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        quint8 keycode;
        quint16 modifiers;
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
    bool grabEverywhere(quint8 keycode, quint16 modifiers);
    void ungrabEverywhere(quint8 keycode, quint16 modifiers);

    std::map<quint32, Grab> m_grabs;
    std::function<void(quint32, bool)> m_handler;
    std::optional<ModifierMasks> m_masks;
};

} // namespace pelmot::platform::x11
