#include "Quillmark/Onboarding/ScreenshotKeysTakeover.h"

#include "Platform/Defaults.h"
#include "Quillmark/Onboarding/SystemScreenshotShortcuts.h"
#include "Quillmark/Shared/ShortcutStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace pelmot::ScreenshotKeysTakeover {

namespace {
// A command's binding as it is kept: [key code, modifiers], or an empty list for none.
QVariant stored(std::optional<HotKey> hotKey)
{
    if (!hotKey)
        return QVariantList();
    return QVariantList{qint64(hotKey->keyCode), qint64(hotKey->carbonModifiers)};
}

std::optional<HotKey> restored(const QVariant& value)
{
    const QVariantList parts = value.toList();
    if (parts.size() != 2)
        return std::nullopt;
    return HotKey{quint32(parts[0].toLongLong()), quint32(parts[1].toLongLong())};
}

// Every command the take-over moves: the four it binds and any that held one of their keys.
QVariantMap bindingsBefore(const ShortcutStore& shortcuts)
{
    QVariantMap before;
    for (const Binding& binding : mapping) {
        before.insert(AppCommands::rawValue(binding.command), stored(shortcuts.hotKey(binding.command)));
        for (const auto& [command, hotKey] : shortcuts.hotKeys())
            if (hotKey == binding.hotKey)
                before.insert(AppCommands::rawValue(command), stored(hotKey));
    }
    return before;
}
} // namespace

void later(std::chrono::milliseconds delay, std::function<void()> work)
{
    QTimer::singleShot(delay, QCoreApplication::instance(), std::move(work));
}

void apply(ShortcutStore& shortcuts, SystemScreenshotShortcuts& system, const Schedule& schedule)
{
    // A second take-over keeps what the first one found, not its own bindings.
    platform::Defaults& defaults = shortcuts.defaults();
    if (!defaults.contains(QString::fromLatin1(savedKey)))
        defaults.set(QString::fromLatin1(savedKey), bindingsBefore(shortcuts));
    system.setEnabled(false);
    for (const Binding& binding : mapping)
        shortcuts.set(binding.hotKey, binding.command);
    schedule(std::chrono::milliseconds(1200), [store = QPointer<ShortcutStore>(&shortcuts)] {
        if (store)
            store->registerHotKeys();
    });
}

void giveBack(ShortcutStore& shortcuts, SystemScreenshotShortcuts& system)
{
    platform::Defaults& defaults = shortcuts.defaults();
    const QVariantMap before = defaults.dictionary(QString::fromLatin1(savedKey)).value_or(QVariantMap());
    // Without a record (taken over by an older version) the commands get their default keys.
    for (const Binding& binding : mapping)
        if (!before.contains(AppCommands::rawValue(binding.command)))
            shortcuts.set(ShortcutStore::defaultHotKey(binding.command), binding.command);
    // The record held no two commands on one key, so the order of restoring does not matter.
    for (auto it = before.begin(); it != before.end(); ++it)
        if (const std::optional<AppCommand> command = AppCommands::fromRawValue(it.key()))
            shortcuts.set(restored(it.value()), *command);
    defaults.remove(QString::fromLatin1(savedKey));
    system.setEnabled(true);
}

bool isApplied(const ShortcutStore& shortcuts, const SystemScreenshotShortcuts& system)
{
    // The store first: it answers at once, while the desktop is asked through a tool.
    for (const Binding& binding : mapping)
        if (shortcuts.hotKey(binding.command) != binding.hotKey)
            return false;
    return !system.anyEnabled();
}

namespace {
QString keyText(std::optional<HotKey> hotKey) { return hotKey ? hotKey->displayString() : QStringLiteral("—"); }

QString joined(const std::function<QString(const Binding&)>& part)
{
    QStringList parts;
    for (const Binding& binding : mapping)
        parts << part(binding);
    return parts.join(QStringLiteral(", "));
}
} // namespace

QString desktopKeys()
{
    return joined([](const Binding& binding) { return binding.hotKey.displayString(); });
}

QString currentKeys(const ShortcutStore& shortcuts)
{
    return joined([&](const Binding& binding) { return keyText(shortcuts.hotKey(binding.command)); });
}

QString currentAssignments(const ShortcutStore& shortcuts)
{
    return joined([&](const Binding& binding) {
        return keyText(shortcuts.hotKey(binding.command)) + QStringLiteral(" — ") + AppCommands::localizedTitle(binding.command);
    });
}

} // namespace pelmot::ScreenshotKeysTakeover
