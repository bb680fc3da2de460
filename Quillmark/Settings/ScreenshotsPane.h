#pragma once

#include "Quillmark/Settings/PrefLayout.h"

namespace pelmot {

class SettingsStore;

// File format, scaling, colour, border, self-timer, cursor, frozen screen and crosshair.
class ScreenshotsPane : public Pane {
public:
    explicit ScreenshotsPane(SettingsStore& store, QWidget* parent = nullptr);
};

} // namespace pelmot
