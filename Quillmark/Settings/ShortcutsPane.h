#pragma once

#include <QWidget>

namespace pelmot {

class ShortcutStore;
class SystemScreenshotShortcuts;

// The card that takes over the desktop's screenshot keys, then every command that can have a
// global shortcut, in four groups, each with its recorder.
class ShortcutsPane : public QWidget {
public:
    ShortcutsPane(ShortcutStore& shortcuts, SystemScreenshotShortcuts& system, QWidget* parent = nullptr);
};

} // namespace pelmot
