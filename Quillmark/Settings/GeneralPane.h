#pragma once

#include "Quillmark/Onboarding/Relauncher.h"
#include "Quillmark/Settings/PrefLayout.h"

#include <functional>

namespace pelmot {

class SettingsStore;
class ShortcutStore;

// Sounds, icons, language, export location and what happens after a capture.
class GeneralPane : public Pane {
public:
    // `relaunch` restarts the application, for the language row.
    GeneralPane(SettingsStore& store, ShortcutStore& shortcuts, std::function<void()> relaunch = &Relauncher::relaunch,
                QWidget* parent = nullptr);
};

} // namespace pelmot
