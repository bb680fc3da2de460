/*
 * Builds one translucent black capsule holding a symbol and white text, inside a margin of two
 * pixels.
 */
#include "Quillmark/Selection/PausedHint.h"

#include "Localization/L10n.h"
#include "Quillmark/Selection/Capsule.h"
#include "Quillmark/Selection/SymbolLabel.h"

#include <QHBoxLayout>

namespace pelmot {

PausedHint::PausedHint(QWidget* parent)
    : QWidget(parent)
{
    const CapsuleStyle style{
        .fill = QColor::fromRgbF(0, 0, 0, 0.7),
        .foreground = Qt::white,
        .font = capsuleFont(13, QFont::DemiBold),
        .horizontalPadding = 16,
        .verticalPadding = 9,
    };
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(2, 2, 2, 2);
    // Adding the label to the layout makes this widget its parent, which then deletes it.
    box->addWidget(new CapsuleLabel(
        style, new SymbolLabel(QStringLiteral("cursorarrow.motionlines"), L("Move cursor here to start scrolling"))));
    // Comes last, when the capsule is already in place.
    cutToCapsules(*this);
}

} // namespace pelmot
