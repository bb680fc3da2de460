#include "Quillmark/Selection/AutoScrollPill.h"

#include "Localization/L10n.h"
#include "Quillmark/Selection/LightPill.h"
#include "Quillmark/Selection/ScrollingModel.h"
#include "Quillmark/Selection/SymbolLabel.h"

#include <QHBoxLayout>

namespace pelmot {

namespace {

// The horizontal pill is an upright capsule: a label box only 2 wide, over which the arrow is
// drawn centred, plus the pill's padding on either side.
constexpr QSize horizontalLabelBox(2, 40);

SymbolLabel* makeLabel(bool horizontal)
{
    if (!horizontal)
        return new SymbolLabel(QStringLiteral("arrow.down.circle.fill"), L("Auto-Scroll"));
    auto* label = new SymbolLabel(QStringLiteral("arrow.right.circle.fill"), QString());
    label->setFont(capsuleFont(14, QFont::Normal));
    label->setLayoutSize(horizontalLabelBox);
    return label;
}

} // namespace

AutoScrollPill::AutoScrollPill(ScrollingModel& model, bool horizontal, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_horizontal(horizontal)
{
    m_pill = new LightPill([this] { m_model.autoScroll(m_horizontal); }, makeLabel(horizontal), this);
    m_pill->setToolTip(horizontal ? L("Auto-scroll horizontally")
                                  : L("Auto-scroll vertically (needs the XTest extension)"));
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(2, 2, 2, 2);
    box->addWidget(m_pill);
    cutToCapsules(*this);
}

} // namespace pelmot
