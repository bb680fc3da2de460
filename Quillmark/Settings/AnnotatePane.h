#pragma once

#include "Quillmark/Settings/PrefLayout.h"

namespace pelmot::platform {
class Defaults;
}

namespace pelmot {

// The annotation editor's four switches, kept under their own user-defaults keys where the editor
// reads them.
class AnnotatePane : public Pane {
public:
    explicit AnnotatePane(platform::Defaults& defaults, QWidget* parent = nullptr);
};

} // namespace pelmot
