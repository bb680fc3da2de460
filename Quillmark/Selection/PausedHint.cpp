#include "Quillmark/Selection/PausedHint.h"

#include "Localization/L10n.h"
#include "Platform/WindowOutline.h"
#include "Quillmark/Selection/Capsule.h"
#include "Quillmark/Selection/SymbolLabel.h"

#include <QHBoxLayout>

namespace pelmot {

namespace {
constexpr int padding = 2;
}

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
    box->setContentsMargins(padding, padding, padding, padding);
    box->addWidget(new CapsuleLabel(
        style, new SymbolLabel(QStringLiteral("cursorarrow.motionlines"), L("Move cursor here to start scrolling"))));
    // Shown as a window of its own, it would otherwise reach a screen without a compositing
    // manager as a black box: its clear corners and padding are cut away.
    new platform::WindowOutline(*this, [this] {
        return capsulePath(QRectF(rect().marginsRemoved(QMargins(padding, padding, padding, padding))));
    });
}

} // namespace pelmot
