#pragma once

#include "Quillmark/Settings/PrefLayout.h"

namespace pelmot {

class CloudStore;
class SettingsStore;

// The cloud service: the options every upload is made with.
class CloudPane : public Pane {
public:
    CloudPane(SettingsStore& store, CloudStore& cloud, QWidget* parent = nullptr);
};

} // namespace pelmot
