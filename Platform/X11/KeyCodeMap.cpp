#include "Platform/X11/KeyCodeMap.h"

#include "Platform/Logging.h"
#include "Platform/X11/X11Connection.h"

#include <QCoreApplication>
#include <QThread>

// The keyboard extension's header names a member "explicit", a keyword in C++.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace pelmot::platform::x11 {

namespace {

struct KeyPosition {
    quint8 virtualKeyCode;
    std::string_view xkbName;
};

// Every key a shortcut can name, by position on the keyboard. Keys a PC keyboard has and a Mac
// keyboard lacks take the code of the key in the same place, as the Mac itself does with a PC
// keyboard: Print Screen, Scroll Lock and Pause are F13 to F15, Insert is Help. Modifier keys,
// Caps Lock and Num Lock are left out, since they cannot be the key of a shortcut.
constexpr KeyPosition positions[] = {
    {0, "AC01"},  {1, "AC02"},  {2, "AC03"},  {3, "AC04"},  {4, "AC06"},  {5, "AC05"},
    {6, "AB01"},  {7, "AB02"},  {8, "AB03"},  {9, "AB04"},  {10, "LSGT"}, {11, "AB05"},
    {12, "AD01"}, {13, "AD02"}, {14, "AD03"}, {15, "AD04"}, {16, "AD06"}, {17, "AD05"},
    {18, "AE01"}, {19, "AE02"}, {20, "AE03"}, {21, "AE04"}, {22, "AE06"}, {23, "AE05"},
    {24, "AE12"}, {25, "AE09"}, {26, "AE07"}, {27, "AE11"}, {28, "AE08"}, {29, "AE10"},
    {30, "AD12"}, {31, "AD09"}, {32, "AD07"}, {33, "AD11"}, {34, "AD08"}, {35, "AD10"},
    {36, "RTRN"}, {37, "AC09"}, {38, "AC07"}, {39, "AC11"}, {40, "AC08"}, {41, "AC10"},
    {42, "BKSL"}, {43, "AB08"}, {44, "AB10"}, {45, "AB06"}, {46, "AB07"}, {47, "AB09"},
    {48, "TAB"},  {49, "SPCE"}, {50, "TLDE"}, {51, "BKSP"}, {53, "ESC"},
    {64, "FK17"}, {65, "KPDL"}, {67, "KPMU"}, {69, "KPAD"}, {75, "KPDV"}, {76, "KPEN"},
    {78, "KPSU"}, {79, "FK18"}, {80, "FK19"}, {81, "KPEQ"}, {82, "KP0"},  {83, "KP1"},
    {84, "KP2"},  {85, "KP3"},  {86, "KP4"},  {87, "KP5"},  {88, "KP6"},  {89, "KP7"},
    {90, "FK20"}, {91, "KP8"},  {92, "KP9"},  {93, "AE13"}, {94, "AB11"}, {95, "JPCM"},
    {96, "FK05"}, {97, "FK06"}, {98, "FK07"}, {99, "FK03"}, {100, "FK08"}, {101, "FK09"},
    {102, "MUHE"}, {103, "FK11"}, {104, "HENK"}, {105, "PRSC"}, {106, "FK16"}, {107, "SCLK"},
    {109, "FK10"}, {110, "COMP"}, {111, "FK12"}, {113, "PAUS"}, {114, "INS"}, {115, "HOME"},
    {116, "PGUP"}, {117, "DELE"}, {118, "FK04"}, {119, "END"}, {120, "FK02"}, {121, "PGDN"},
    {122, "FK01"}, {123, "LEFT"}, {124, "RGHT"}, {125, "DOWN"}, {126, "UP"},
};

struct DeadKey {
    xkb_keysym_t keysym;
    char32_t accent;
};

// A dead key types nothing by itself; its name is the accent it puts on the next letter.
constexpr DeadKey deadKeys[] = {
    {XKB_KEY_dead_grave, U'`'},      {XKB_KEY_dead_acute, U'´'},     {XKB_KEY_dead_circumflex, U'^'},
    {XKB_KEY_dead_tilde, U'~'},      {XKB_KEY_dead_macron, U'¯'},    {XKB_KEY_dead_breve, U'˘'},
    {XKB_KEY_dead_abovedot, U'˙'},   {XKB_KEY_dead_diaeresis, U'¨'}, {XKB_KEY_dead_abovering, U'˚'},
    {XKB_KEY_dead_doubleacute, U'˝'}, {XKB_KEY_dead_caron, U'ˇ'},    {XKB_KEY_dead_cedilla, U'¸'},
    {XKB_KEY_dead_ogonek, U'˛'},
};

char32_t typedCharacter(xkb_keysym_t keysym)
{
    for (const DeadKey& dead : deadKeys)
        if (dead.keysym == keysym)
            return dead.accent;
    const char32_t c = xkb_keysym_to_utf32(keysym);
    return (c < 0x20 || c == 0x7f) ? 0 : c;
}

bool isPrintableLatin1(quint32 keysym) { return (keysym > 0x20 && keysym < 0x7f) || (keysym >= 0xa0 && keysym <= 0xff); }

bool isKeypad(xkb_keysym_t keysym) { return keysym >= XKB_KEY_KP_Space && keysym <= XKB_KEY_KP_Equal; }

bool isDeadKey(xkb_keysym_t keysym)
{
    return std::ranges::any_of(deadKeys, [keysym](const DeadKey& dead) { return dead.keysym == keysym; });
}

// What a key's label may show: a Latin character, the accent of a dead key, a keypad key. The
// letters of other scripts are not.
bool namesKey(quint32 keysym) { return isPrintableLatin1(keysym) || isDeadKey(keysym) || isKeypad(keysym); }

xkb_keysym_t firstKeysym(xkb_keymap* keymap, xkb_keycode_t key, xkb_layout_index_t layout, xkb_level_index_t level)
{
    const xkb_keysym_t* syms = nullptr;
    return xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &syms) > 0 ? syms[0] : XKB_KEY_NoSymbol;
}

} // namespace

KeyCodeMap& KeyCodeMap::instance()
{
    static KeyCodeMap* map = new KeyCodeMap; // lives as long as Qt's connection
    return *map;
}

KeyCodeMap::KeyCodeMap()
{
    m_toVirtual.fill(-1);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

KeyCodeMap::~KeyCodeMap()
{
    dropKeymap();
    if (m_usKeymap)
        xkb_keymap_unref(m_usKeymap);
    if (m_context)
        xkb_context_unref(m_context);
}

bool KeyCodeMap::ensureKeymap()
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    if (m_keymap)
        return true;
    xcb_connection_t* c = connection();
    if (!c)
        return false;
    if (!m_extensionReady) {
        if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                         XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                                         &m_xkbEventBase, nullptr)) {
            qCWarning(lcPlatform) << "the X server has no usable keyboard extension";
            return false;
        }
        m_deviceID = xkb_x11_get_core_keyboard_device_id(c);
        // Ask to hear about new keyboards and layouts; other selections on the connection stay.
        const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        const uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
            | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS
            | XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS
            | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
        xcb_xkb_select_events(c, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, mapParts, mapParts, nullptr);
        m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        m_extensionReady = m_context != nullptr;
        if (!m_extensionReady)
            return false;
    }
    m_keymap = xkb_x11_keymap_new_from_device(m_context, c, m_deviceID, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!m_keymap) {
        qCWarning(lcPlatform) << "the keyboard's keymap could not be read";
        return false;
    }
    m_toX.fill(0);
    m_toVirtual.fill(-1);
    for (const KeyPosition& position : positions) {
        const xkb_keycode_t keycode = xkb_keymap_key_by_name(m_keymap, std::string(position.xkbName).c_str());
        // Core X events carry 8-bit key codes, so a key beyond them cannot be grabbed.
        if (keycode == XKB_KEYCODE_INVALID || keycode > 255)
            continue;
        m_toX[position.virtualKeyCode] = quint8(keycode);
        m_toVirtual[keycode] = position.virtualKeyCode;
    }
    return true;
}

void KeyCodeMap::dropKeymap()
{
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    m_keymap = nullptr;
}

std::optional<quint8> KeyCodeMap::xKeyCode(quint32 virtualKeyCode)
{
    if (virtualKeyCode >= m_toX.size() || !ensureKeymap() || m_toX[virtualKeyCode] == 0)
        return std::nullopt;
    return m_toX[virtualKeyCode];
}

std::optional<quint32> KeyCodeMap::virtualKeyCode(quint8 xKeyCode)
{
    if (!ensureKeymap() || m_toVirtual[xKeyCode] < 0)
        return std::nullopt;
    return quint32(m_toVirtual[xKeyCode]);
}

QString KeyCodeMap::character(quint32 virtualKeyCode)
{
    const std::optional<quint8> keycode = xKeyCode(virtualKeyCode);
    if (!keycode)
        return {};
    const LatinSymbol found = latinSymbol(*keycode, namesKey);
    char32_t c = typedCharacter(found.keysym);
    // Without Num Lock a keypad digit is a cursor key that types nothing; the key is named by what
    // it types with Num Lock on, as the printing on the key shows.
    if (!c && isKeypad(found.keysym)) {
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(found.keymap, found.keycode, found.layout);
        for (xkb_level_index_t level = 1; level < levels && !c; ++level) {
            const xkb_keysym_t other = firstKeysym(found.keymap, found.keycode, found.layout, level);
            if (isKeypad(other))
                c = typedCharacter(other);
        }
    }
    return c ? QString::fromUcs4(&c, 1) : QString();
}

quint32 KeyCodeMap::baseKeysym(quint8 xKeyCode)
{
    const xkb_keysym_t* syms = nullptr;
    if (!ensureKeymap() || xkb_keymap_key_get_syms_by_level(m_keymap, xKeyCode, 0, 0, &syms) < 1)
        return 0;
    return syms[0];
}

quint32 KeyCodeMap::latinKeysym(quint8 xKeyCode)
{
    const xkb_keysym_t sym = latinSymbol(xKeyCode, isPrintableLatin1).keysym;
    return isPrintableLatin1(sym) ? sym : 0;
}

KeyCodeMap::LatinSymbol KeyCodeMap::latinSymbol(quint8 xKeyCode, bool (*accepts)(quint32 keysym))
{
    if (!ensureKeymap())
        return {};
    // Labels and key equivalents name a key by what a Latin layout puts on it, whichever layout is
    // active, so that both name the key the grab listens to.
    const xkb_layout_index_t count = xkb_keymap_num_layouts_for_key(m_keymap, xKeyCode);
    for (xkb_layout_index_t layout = 0; layout < count; ++layout)
        if (const xkb_keysym_t sym = firstKeysym(m_keymap, xKeyCode, layout, 0); accepts(sym))
            return {m_keymap, xKeyCode, layout, sym};
    // A keyboard with only non-Latin layouts still has Latin names: the key, found by its name
    // so that no key-code numbering is assumed, is read in the US layout.
    const char* name = xkb_keymap_key_get_name(m_keymap, xKeyCode);
    if (!name)
        return {};
    if (!m_usKeymap) {
        const xkb_rule_names us{nullptr, nullptr, "us", nullptr, nullptr};
        m_usKeymap = xkb_keymap_new_from_names(m_context, &us, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!m_usKeymap)
            return {};
    }
    const xkb_keycode_t usKey = xkb_keymap_key_by_name(m_usKeymap, name);
    if (usKey == XKB_KEYCODE_INVALID)
        return {};
    return {m_usKeymap, usKey, 0, firstKeysym(m_usKeymap, usKey, 0, 0)};
}

bool KeyCodeMap::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !m_keymap)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const quint8 type = event->response_type & 0x7f;
    bool changed = type == XCB_MAPPING_NOTIFY;
    if (m_xkbEventBase && type == m_xkbEventBase) {
        // Every keyboard-extension event has its own kind in the second byte.
        const quint8 xkbType = event->pad0;
        changed = xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY;
    }
    if (changed) {
        // Read again on the next question; a burst of notices costs one reading.
        dropKeymap();
        emit keymapChanged();
    }
    return false;
}

} // namespace pelmot::platform::x11
