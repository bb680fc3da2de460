#pragma once

#include "Platform/InputMonitor.h"

#include <QObject>
#include <QTimer>

#include <map>
#include <memory>
#include <set>

struct xcb_connection_t;
class QSocketNotifier;

namespace pelmot::platform::x11 {

// Raw button and key presses of the master devices, selected on the root window through the X
// Input extension, version 2.2. Raw events reach us wherever the pointer and the focus are, even
// while another client grabs the device, which plain event masks cannot do. They travel on a
// connection of their own, so our selection on the root window never replaces the one Qt makes
// on its connection; the connection is opened while some monitor is installed and closed with
// the last one.
class XInputMonitor final : public QObject, public InputMonitor {
    Q_OBJECT
public:
    XInputMonitor();
    ~XInputMonitor() override;

    std::optional<Token> addMouseDownMonitor(MouseDownHandler handler) override;
    std::optional<Token> addKeyDownMonitor(KeyDownHandler handler) override;
    void removeMonitor(Token token) override;

private:
    template <typename Handler>
    std::optional<Token> install(std::map<Token, Handler>& handlers, Handler handler);
    bool ensureConnection();
    void readRepeatControls();
    void closeConnection();
    void readEvents();
    void handleButtonPress(quint32 button);
    void handleKey(quint8 xKeyCode, bool pressed);
    void deliver(const KeyDown& key);

    xcb_connection_t* m_connection = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    quint8 m_extensionOpcode = 0;
    Token m_nextToken = 1;
    std::map<Token, MouseDownHandler> m_mouseHandlers;
    std::map<Token, KeyDownHandler> m_keyHandlers;
    // Modifier keys held down, by X key code. Followed from the raw events themselves, since the
    // server's modifier state at the time we read an event may already be a later one.
    std::set<quint8> m_heldModifiers;
    // The server repeats a held key by itself but makes no raw events of the repeats, so they are
    // made here, at the keyboard's own delay and rate, for the key pressed last while it is held.
    std::optional<quint8> m_repeatingKey;
    KeyDown m_repeatedKey;
    QTimer m_repeat;
    int m_repeatDelay = 0;
    int m_repeatInterval = 0;
};

} // namespace pelmot::platform::x11
