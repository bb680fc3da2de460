#pragma once

#include "Quillmark/Settings/PrefLayout.h"

namespace pelmot {

class SettingsStore;
class ShortcutStore;

// Sounds, icons, language, export location and what happens after a capture.
class GeneralPane : public Pane {
public:
    GeneralPane(SettingsStore& store, ShortcutStore& shortcuts, QWidget* parent = nullptr);
};

} // namespace pelmot
