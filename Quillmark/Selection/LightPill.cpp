/*
 * Gives the capsule button a fixed light look, passing label and action on to it.
 */
#include "Quillmark/Selection/LightPill.h"

namespace pelmot {

// `style()` has to stay static, as it runs before the base is constructed.
LightPill::LightPill(std::function<void()> action, QWidget* label, QWidget* parent)
    : CapsuleButton(style(), label, std::move(action), parent)
{
}

CapsuleStyle LightPill::style()
{
    return CapsuleStyle{
        .fill = QColor::fromRgbF(0.9, 0.9, 0.9),
        .foreground = QColor::fromRgbF(0, 0, 0, 0.85),
        .font = capsuleFont(12, QFont::DemiBold),
        .horizontalPadding = 12,
        .verticalPadding = 0,
        .minimumHeight = 26,
    };
}

} // namespace pelmot
