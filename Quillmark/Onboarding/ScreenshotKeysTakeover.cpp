#include "Quillmark/Onboarding/ScreenshotKeysTakeover.h"

#include "Quillmark/Onboarding/SystemScreenshotShortcuts.h"
#include "Quillmark/Shell/ShortcutStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace pelmot::ScreenshotKeysTakeover {

void later(std::chrono::milliseconds delay, std::function<void()> work)
{
    QTimer::singleShot(delay, QCoreApplication::instance(), std::move(work));
}

void apply(ShortcutStore& shortcuts, SystemScreenshotShortcuts& system, const Schedule& schedule)
{
    system.setEnabled(false);
    for (const Binding& binding : mapping)
        shortcuts.set(binding.hotKey, binding.command);
    schedule(std::chrono::milliseconds(1200), [store = QPointer<ShortcutStore>(&shortcuts)] {
        if (store)
            store->registerHotKeys();
    });
}

bool isApplied(const ShortcutStore& shortcuts, const SystemScreenshotShortcuts& system)
{
    // The store first: it answers at once, while the desktop is asked through a tool.
    for (const Binding& binding : mapping)
        if (shortcuts.hotKey(binding.command) != binding.hotKey)
            return false;
    return !system.anyEnabled();
}

} // namespace pelmot::ScreenshotKeysTakeover
