#pragma once

#include "Quillmark/Settings/PrefLayout.h"

#include <QStringList>

#include <functional>

namespace pelmot {

class SettingsStore;

// File naming, clipboard, pinned screenshots, history, text recognition, URL commands and the
// reset of all settings.
class AdvancedPane : public Pane {
public:
    // `confirmReset` asks the user; the default shows the question in a message box.
    AdvancedPane(SettingsStore& store, QStringList ocrLanguages, std::function<bool()> confirmReset = {}, QWidget* parent = nullptr);
};

} // namespace pelmot
