#pragma once

#include <QWidget>

namespace pelmot {

class ShortcutStore;

// Every command that can have a global shortcut, in four groups, each with its recorder.
class ShortcutsPane : public QWidget {
public:
    explicit ShortcutsPane(ShortcutStore& shortcuts, QWidget* parent = nullptr);
};

} // namespace pelmot
