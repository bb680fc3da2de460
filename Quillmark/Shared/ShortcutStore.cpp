/*
 * Keeps the hot key of each command, loads and saves that map as JSON, and registers it with the
 * shared hot-key center. The constructor only fills the map; registration waits for
 * registerHotKeys, a change, or the end of a recording. A change first replaces and announces the
 * map, then saves it, then registers all shortcuts anew, which also yields the new set of
 * conflicts. A pressed shortcut ends in the function given to setPerform.
 */
#include "Quillmark/Shared/ShortcutStore.h"

#include "Platform/Defaults.h"
#include "Platform/GlobalHotKeys.h"
#include "Platform/Logging.h"
#include "Quillmark/Shared/HotKeyCenter.h"
#include "Quillmark/Shared/HotKeyCoding.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace pelmot {

namespace {

// 2048 | 512 = 2560, the mask shared by the default shortcuts.
constexpr quint32 optionShift = platform::CarbonModifiers::option | platform::CarbonModifiers::shift;

struct DefaultShortcut {
    AppCommand command;
    quint32 keyCode;
};

// Key codes name positions, not characters. A configurable command absent from this table starts
// without a hot key.
constexpr DefaultShortcut defaultShortcuts[] = {
    {AppCommand::allInOne, 23},          {AppCommand::captureArea, 21},
    {AppCommand::capturePreviousArea, 22}, {AppCommand::captureFullscreen, 20},
    {AppCommand::captureWindow, 13},     {AppCommand::selfTimer, 17},
    {AppCommand::scrollingCapture, 1},   {AppCommand::captureText, 31},
    {AppCommand::recordScreen, 15},      {AppCommand::recordGIF, 5},
    {AppCommand::openHistory, 4},
};

std::map<AppCommand, HotKey> defaultMap()
{
    std::map<AppCommand, HotKey> map;
    for (AppCommand command : AppCommands::configurable())
        if (const std::optional<HotKey> hotKey = ShortcutStore::defaultHotKey(command))
            map[command] = *hotKey;
    return map;
}

// The stored members in order, or nothing when any part of the value cannot be read: then none
// of it applies.
std::optional<std::vector<std::pair<QString, std::optional<HotKey>>>> decodeStored(const QByteArray& bytes)
{
    const auto document = coding::parse(bytes);
    if (!document || !document->is_object())
        return std::nullopt;
    std::vector<std::pair<QString, std::optional<HotKey>>> members;
    for (const auto& [name, value] : document->items()) {
        // A null is a choice the user's data records: this command has no hot key, which differs
        // from a command that isn't mentioned.
        if (value.is_null()) {
            members.emplace_back(coding::fromStd(name), std::nullopt);
            continue;
        }
        const std::optional<HotKey> hotKey = coding::decodeHotKey(value);
        if (!hotKey)
            return std::nullopt;
        members.emplace_back(coding::fromStd(name), hotKey);
    }
    return members;
}

} // namespace

std::optional<HotKey> ShortcutStore::defaultHotKey(AppCommand command)
{
    for (const DefaultShortcut& shortcut : defaultShortcuts)
        if (shortcut.command == command)
            return HotKey{.keyCode = shortcut.keyCode, .carbonModifiers = optionShift};
    return std::nullopt;
}

ShortcutStore::ShortcutStore(platform::Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_hotKeys(defaultMap())
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    const QString key = QString::fromLatin1(defaultsKey);
    // With nothing stored the defaults stand, and the value doesn't count as unreadable.
    if (!m_defaults.contains(key))
        return;
    const std::optional<QByteArray> stored = m_defaults.data(key);
    const auto members = stored ? decodeStored(*stored) : std::nullopt;
    if (!members) {
        // The defaults apply; the unreadable value is kept aside before anything overwrites it.
        m_storedValueUnreadable = true;
        qCWarning(lcShell) << "the stored shortcuts could not be read; the default shortcuts apply";
        return;
    }
    // Stored members are laid over the defaults, so a command the stored object doesn't mention,
    // such as one added since it was written, keeps its default.
    for (const auto& [name, hotKey] : *members) {
        const std::optional<AppCommand> command = AppCommands::fromRawValue(name);
        // A name that stands for no command is skipped, and since save builds its object from the
        // configurable commands, the next save drops it.
        if (!command)
            continue;
        if (hotKey)
            m_hotKeys[*command] = *hotKey;
        else
            m_hotKeys.erase(*command);
    }
}

ShortcutStore::~ShortcutStore() = default;

std::optional<HotKey> ShortcutStore::hotKey(AppCommand command) const
{
    const auto it = m_hotKeys.find(command);
    return it == m_hotKeys.end() ? std::nullopt : std::optional<HotKey>(it->second);
}

void ShortcutStore::setHotKeys(std::map<AppCommand, HotKey> hotKeys)
{
    if (hotKeys == m_hotKeys)
        return;
    m_hotKeys = std::move(hotKeys);
    emit hotKeysChanged();
}

void ShortcutStore::setConflicts(std::set<AppCommand> conflicts)
{
    if (conflicts == m_conflicts)
        return;
    m_conflicts = std::move(conflicts);
    emit conflictsChanged();
}

void ShortcutStore::set(std::optional<HotKey> hotKey, AppCommand command)
{
    // Worked out on a copy, so that observers hear of one change and never see a half-made map. If
    // captureArea holds 21 with 2560 and captureText takes it, captureArea ends up with none and
    // captureText loses its former combination.
    std::map<AppCommand, HotKey> map = m_hotKeys;
    if (hotKey) {
        // A combination belongs to one command: taking it moves it here.
        std::erase_if(map, [&](const auto& item) { return item.first != command && item.second == *hotKey; });
        map[command] = *hotKey;
    } else {
        map.erase(command);
    }
    // The map is replaced first because save and registerHotKeys both read it. They run even when
    // the map stayed equal, so setting the same key again retries a refused registration.
    setHotKeys(std::move(map));
    save();
    registerHotKeys();
}

void ShortcutStore::restoreDefaults()
{
    // Starting from the current map leaves entries of commands outside the configurable ones as
    // they were.
    std::map<AppCommand, HotKey> map = m_hotKeys;
    for (AppCommand command : AppCommands::configurable()) {
        if (const std::optional<HotKey> hotKey = defaultHotKey(command))
            map[command] = *hotKey;
        else
            map.erase(command);
    }
    setHotKeys(std::move(map));
    save();
    registerHotKeys();
}

void ShortcutStore::registerHotKeys()
{
    HotKeyCenter& center = HotKeyCenter::shared();
    // Earlier registrations must go first, as a combination this program still holds would be
    // refused and show up as a conflict.
    center.unregisterAll(HotKeyCenter::Group::shortcuts);
    std::set<AppCommand> conflicts;
    // The center lives for the whole run and may still hold these actions after this store is
    // gone; the guarded pointer is then null and the press does nothing.
    const QPointer<ShortcutStore> store(this);
    for (AppCommand command : AppCommands::configurable()) {
        const std::optional<HotKey> assigned = hotKey(command);
        if (!assigned)
            continue;
        const auto onPress = [store, command] {
            if (store)
                store->m_perform(command);
        };
        // A refused combination stays assigned and is only marked as a conflict, so the next
        // registration tries it again.
        if (!center.registerHotKey(assigned->keyCode, assigned->carbonModifiers, HotKeyCenter::Group::shortcuts,
                                   onPress))
            conflicts.insert(command);
    }
    setConflicts(std::move(conflicts));
}

void ShortcutStore::setIsRecording(bool recording)
{
    // Shortcuts are released during recording, so that pressing an assigned combination doesn't
    // run its command.
    if (recording)
        HotKeyCenter::shared().unregisterAll(HotKeyCenter::Group::shortcuts);
    else
        registerHotKeys();
    // Only the signal depends on a real change; the registration above is redone on each call.
    if (recording != m_isRecording) {
        m_isRecording = recording;
        emit isRecordingChanged();
    }
}

void ShortcutStore::setPerform(std::function<void(AppCommand)> perform)
{
    // An empty function would throw when a shortcut is pressed, so one that does nothing takes its
    // place.
    m_perform = perform ? std::move(perform) : [](AppCommand) {};
}

void ShortcutStore::keepUnreadableStoredValueAside()
{
    if (!m_storedValueUnreadable)
        return;
    // An empty path means the value could not be kept. The flag then stays set, and the next save
    // tries again.
    const QString path = m_defaults.keepValueAside(QString::fromLatin1(defaultsKey));
    if (path.isEmpty())
        return;
    qCInfo(lcShell) << "the unreadable stored shortcuts were kept in" << path;
    m_storedValueUnreadable = false;
}

void ShortcutStore::save()
{
    coding::Json object = coding::Json::object();
    for (AppCommand command : AppCommands::configurable()) {
        const std::optional<HotKey> assigned = hotKey(command);
        // A command without a hot key is written as null rather than left out, because the
        // constructor would otherwise give it back its default.
        object[coding::toStd(AppCommands::rawValue(command))] = assigned ? coding::encode(*assigned) : coding::Json();
    }
    keepUnreadableStoredValueAside();
    // While the old value could not be kept, overwriting it would lose it.
    if (m_storedValueUnreadable)
        return;
    m_defaults.set(QString::fromLatin1(defaultsKey), coding::serialize(object));
}

} // namespace pelmot
