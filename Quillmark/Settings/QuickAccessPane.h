#pragma once

#include "Quillmark/Settings/PrefLayout.h"

namespace pelmot {

class SettingsStore;

// Where the floating capture cards stack, how large they are and how they close.
class QuickAccessPane : public Pane {
public:
    explicit QuickAccessPane(SettingsStore& store, QWidget* parent = nullptr);
};

} // namespace pelmot
