#pragma once

#include "Quillmark/Selection/Capsule.h"

namespace pelmot {

// The light capsule button the scrolling controls share.
class LightPill final : public CapsuleButton {
    Q_OBJECT
public:
    // Takes `label` as its child; a label that sets its own font keeps it.
    LightPill(std::function<void()> action, QWidget* label, QWidget* parent = nullptr);

    static CapsuleStyle style();
};

} // namespace pelmot
