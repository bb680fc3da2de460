#include "Platform/X11/KeyGrabber.h"

#include "Platform/CaptureTiming.h"
#include "Platform/Logging.h"
#include "Platform/X11/KeyCodeMap.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/XcbReply.h"

#include <QCoreApplication>
#include <QThread>

#include <xcb/xcb.h>
// The keyboard extension's header names a member "explicit", a keyword in C++.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

namespace pelmot::platform::x11 {

namespace {

// Modifier bits that decide whether a key event is one of ours, the lock modifiers taken out.
// Longer than any key-repeat delay in use.
constexpr quint32 staleAfterMs = 2000;

constexpr quint16 modifierBits = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1
    | XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

void askForDetectableAutoRepeat(xcb_connection_t* c)
{
    const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    Reply<xcb_xkb_per_client_flags_reply_t> reply(xcb_xkb_per_client_flags_reply(
        c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
    if (!reply || !(reply->value & flag))
        qCWarning(lcPlatform) << "the X server cannot tell auto-repeat from key presses; a held hot key fires again";
}

} // namespace

KeyGrabber* KeyGrabber::instance()
{
    if (!isAvailable())
        return nullptr;
    static KeyGrabber* grabber = new KeyGrabber; // lives as long as Qt's connection
    return grabber;
}

KeyGrabber::KeyGrabber()
{
    // The keyboard extension is set up by the key-code map; the flag needs it.
    KeyCodeMap::instance().xKeyCode(0);
    askForDetectableAutoRepeat(connection());
    connect(&KeyCodeMap::instance(), &KeyCodeMap::keymapChanged, this, [this] {
        // One layout switch sends several notices; the grabs are redone once, after the last.
        if (m_grabAgainQueued)
            return;
        m_grabAgainQueued = true;
        QMetaObject::invokeMethod(this, &KeyGrabber::grabAgain, Qt::QueuedConnection);
    });
    QCoreApplication::instance()->installNativeEventFilter(this);
}

KeyGrabber::~KeyGrabber()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

const KeyGrabber::ModifierMasks& KeyGrabber::masks()
{
    if (m_masks)
        return *m_masks;
    // Which of Mod1 to Mod5 carries Alt, Super and Num Lock depends on the keymap; these are the
    // usual places when the modifier map says nothing.
    ModifierMasks masks{.alt = XCB_MOD_MASK_1, .super = XCB_MOD_MASK_4, .numLock = XCB_MOD_MASK_2};
    xcb_connection_t* c = connection();
    Reply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (reply) {
        const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
        const int perModifier = reply->keycodes_per_modifier;
        ModifierMasks found;
        for (int modifier = 3; modifier < 8; ++modifier) { // Mod1 to Mod5
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
                if (keycode == 0)
                    continue;
                const quint16 bit = quint16(1u << modifier);
                switch (KeyCodeMap::instance().baseKeysym(keycode)) {
                case XKB_KEY_Alt_L:
                case XKB_KEY_Alt_R:
                    found.alt = found.alt ? found.alt : bit;
                    break;
                case XKB_KEY_Super_L:
                case XKB_KEY_Super_R:
                    found.super = found.super ? found.super : bit;
                    break;
                case XKB_KEY_Num_Lock:
                    found.numLock = found.numLock ? found.numLock : bit;
                    break;
                default:
                    break;
                }
            }
        }
        if (found.alt)
            masks.alt = found.alt;
        if (found.super)
            masks.super = found.super;
        if (found.numLock)
            masks.numLock = found.numLock;
    }
    m_masks = masks;
    return *m_masks;
}

quint16 KeyGrabber::xModifiers(quint32 carbonModifiers)
{
    quint16 mask = 0;
    if (carbonModifiers & CarbonModifiers::command)
        mask |= masks().super;
    if (carbonModifiers & CarbonModifiers::shift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (carbonModifiers & CarbonModifiers::option)
        mask |= masks().alt;
    if (carbonModifiers & CarbonModifiers::control)
        mask |= XCB_MOD_MASK_CONTROL;
    return mask;
}

bool KeyGrabber::locate(Grab& grab)
{
    const std::optional<quint8> keycode = KeyCodeMap::instance().xKeyCode(grab.virtualKeyCode);
    grab.keycode = keycode.value_or(0);
    grab.modifiers = xModifiers(grab.carbonModifiers);
    grab.numLock = masks().numLock;
    return keycode.has_value();
}

std::vector<bool> KeyGrabber::grabEverywhere(std::span<Grab* const> grabs)
{
    xcb_connection_t* c = connection();
    std::vector<std::array<xcb_void_cookie_t, 4>> requests;
    for (const Grab* grab : grabs) {
        const quint16 locks[] = {0, XCB_MOD_MASK_LOCK, grab->numLock, quint16(XCB_MOD_MASK_LOCK | grab->numLock)};
        std::array<xcb_void_cookie_t, 4>& cookies = requests.emplace_back();
        for (std::size_t i = 0; i < cookies.size(); ++i)
            cookies[i] = xcb_grab_key_checked(c, 0, rootWindow(), grab->modifiers | locks[i], grab->keycode,
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
    // The first check waits for the server to have done every request above; the others find
    // their answer already in.
    std::vector<bool> granted;
    for (std::size_t i = 0; i < grabs.size(); ++i) {
        bool held = true;
        for (xcb_void_cookie_t cookie : requests[i]) {
            // BadAccess: another client grabbed this combination first.
            if (Reply<xcb_generic_error_t> error{xcb_request_check(c, cookie)})
                held = false;
        }
        if (!held) {
            ungrabEverywhere(*grabs[i]);
            grabs[i]->keycode = 0;
        }
        granted.push_back(held);
    }
    return granted;
}

void KeyGrabber::ungrabEverywhere(const Grab& grab)
{
    if (grab.keycode == 0)
        return;
    xcb_connection_t* c = connection();
    const quint16 locks[] = {0, XCB_MOD_MASK_LOCK, grab.numLock, quint16(XCB_MOD_MASK_LOCK | grab.numLock)};
    // Only this client's grabs are released; another client's grab of the same keys stays.
    for (quint16 lock : locks)
        xcb_ungrab_key(c, grab.keycode, rootWindow(), grab.modifiers | lock);
    xcb_flush(c);
}

void KeyGrabber::grabAgain()
{
    m_grabAgainQueued = false;
    m_masks.reset();
    // Most changes (another layout of the same keyboard) leave a hot key on the same key and
    // modifiers: such a grab is kept, since a press that came while it was released and taken
    // again would be lost. The others are released with their old key codes and modifier bits.
    std::vector<Grab*> moved;
    for (auto& [identifier, grab] : m_grabs) {
        Grab located = grab;
        if (locate(located) && located.keycode == grab.keycode && located.modifiers == grab.modifiers &&
            located.numLock == grab.numLock)
            continue;
        ungrabEverywhere(grab);
        moved.push_back(&grab);
    }
    const auto warnNotTakenAgain = [](const Grab& grab) {
        qCWarning(lcPlatform) << "a hot key could not be taken again after the keyboard changed:"
                              << grab.virtualKeyCode << grab.carbonModifiers;
    };
    std::vector<Grab*> located;
    for (Grab* grab : moved) {
        grab->pressed = false;
        if (locate(*grab))
            located.push_back(grab);
        else
            warnNotTakenAgain(*grab);
    }
    const std::vector<bool> granted = grabEverywhere(located);
    for (std::size_t i = 0; i < located.size(); ++i)
        if (!granted[i])
            warnNotTakenAgain(*located[i]);
}

std::vector<bool> KeyGrabber::add(std::span<const Combination> combinations)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    std::vector<bool> granted(combinations.size(), false);
    // What is asked of the server, by position in `combinations`.
    std::vector<std::pair<std::size_t, Grab>> asked;
    // X would let this client grab the same keys twice and drop both at the first release, so a
    // second registration is refused the way another program's would be.
    const auto sameKeys = [](const Grab& a, const Grab& b) { return a.keycode == b.keycode && a.modifiers == b.modifiers; };
    const auto taken = [&](quint32 identifier, const Grab& grab) {
        return m_grabs.contains(identifier)
            || std::ranges::any_of(m_grabs, [&](const auto& held) { return sameKeys(held.second, grab); })
            || std::ranges::any_of(asked, [&](const auto& earlier) {
                   return combinations[earlier.first].identifier == identifier || sameKeys(earlier.second, grab);
               });
    };
    for (std::size_t i = 0; i < combinations.size(); ++i) {
        const Combination& combination = combinations[i];
        Grab grab{.virtualKeyCode = combination.keyCode, .carbonModifiers = combination.carbonModifiers};
        if (locate(grab) && !taken(combination.identifier, grab))
            asked.emplace_back(i, grab);
    }
    std::vector<Grab*> grabs;
    for (auto& [index, grab] : asked)
        grabs.push_back(&grab);
    const std::vector<bool> held = grabEverywhere(grabs);
    for (std::size_t i = 0; i < asked.size(); ++i) {
        if (!held[i])
            continue;
        const auto& [index, grab] = asked[i];
        m_grabs.emplace(combinations[index].identifier, grab);
        granted[index] = true;
    }
    return granted;
}

void KeyGrabber::remove(quint32 identifier)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    const auto it = m_grabs.find(identifier);
    if (it == m_grabs.end())
        return;
    const Grab grab = it->second;
    m_grabs.erase(it);
    ungrabEverywhere(grab);
}

void KeyGrabber::setHandler(std::function<void(quint32, bool)> handler) { m_handler = std::move(handler); }

bool KeyGrabber::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || m_grabs.empty())
        return false;
    const auto* generic = static_cast<const xcb_generic_event_t*>(message);
    const quint8 type = generic->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto* event = reinterpret_cast<const xcb_key_press_event_t*>(generic);

    if (type == XCB_KEY_PRESS) {
        // Grabbed keys are reported on the root window; keys typed into our own windows are not ours.
        if (event->event != rootWindow())
            return false;
        const quint16 modifiers = event->state & modifierBits & ~masks().numLock;
        for (auto& [identifier, grab] : m_grabs) {
            if (grab.keycode != event->detail || grab.modifiers != modifiers)
                continue;
            // A press of a key already down is its auto-repeat, unless the key has been quiet for
            // longer than any repeat delay: then its release went to another client's grab.
            const bool repeat = grab.pressed && event->time - grab.lastEventTime < staleAfterMs;
            grab.lastEventTime = event->time;
            if (!repeat) {
                // The server stamps events with the low 32 bits of the same monotonic clock.
                const qint64 received = CaptureTiming::now();
                CaptureTiming::begin("hot key press reaches Pelmot", received - qint64(quint32(received) - event->time));
                grab.pressed = true;
                if (m_handler)
                    m_handler(identifier, false);
            }
            return true;
        }
        return false;
    }
    // The release belongs to the press whatever the modifiers are by now, and it may come to one
    // of our windows when that window took the keyboard while the key was down.
    for (auto& [identifier, grab] : m_grabs) {
        if (grab.keycode != event->detail || !grab.pressed)
            continue;
        grab.pressed = false;
        if (m_handler)
            m_handler(identifier, true);
        return event->event == rootWindow();
    }
    return false;
}

} // namespace pelmot::platform::x11
