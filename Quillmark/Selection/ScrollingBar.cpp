#include "Quillmark/Selection/ScrollingBar.h"

#include "Localization/L10n.h"
#include "Quillmark/Selection/Capsule.h"
#include "Quillmark/Selection/LightPill.h"
#include "Quillmark/Selection/ScrollingModel.h"
#include "Quillmark/Selection/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pelmot {

namespace {

const CapsuleStyle warningStyle{
    .fill = QColor(255, 149, 0),
    .foreground = Qt::white,
    .font = capsuleFont(11, QFont::DemiBold),
    .horizontalPadding = 10,
    .verticalPadding = 3,
};

CapsuleStyle cancelStyle()
{
    return CapsuleStyle{
        .fill = QColor::fromRgbF(0.16, 0.16, 0.16, 0.95),
        .foreground = Qt::white,
        .font = capsuleFont(13, QFont::DemiBold),
        .horizontalPadding = 14,
    };
}

} // namespace

ScrollingBar::ScrollingBar(ScrollingModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(6);

    m_warningText = new QLabel;
    m_warningText->setTextFormat(Qt::PlainText);
    m_warningText->setAlignment(Qt::AlignCenter);
    m_warning = new CapsuleLabel(warningStyle, m_warningText, this);
    column->addWidget(m_warning, 0, Qt::AlignHCenter);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    // The callbacks are read at the click, so a capture that replaces them late is still heard.
    m_cancel = new CapsuleButton(cancelStyle(), new SymbolLabel(QStringLiteral("xmark"), L("Cancel")),
                                 [this] { m_model.cancel(); }, this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setFixedHeight(buttonHeight);
    m_done = new LightPill([this] { m_model.done(); }, new SymbolLabel(QStringLiteral("checkmark"), L("Done")), this);
    m_done->setObjectName(QStringLiteral("done"));
    m_done->setFixedHeight(buttonHeight);
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);
    row->addWidget(m_done, 0, Qt::AlignVCenter);
    column->addLayout(row);
    // Centred at their own width: a warning wider than both must not stretch them.
    column->setAlignment(row, Qt::AlignHCenter);

    connect(&model, &ScrollingModel::warningChanged, this, &ScrollingBar::showWarning);
    showWarning();
    // The room beside and between the capsules is clear.
    cutToCapsules(*this);
}

void ScrollingBar::showWarning()
{
    const auto& warning = m_model.warning();
    // An empty warning still shows its capsule: the capture decides what is worth saying.
    m_warningText->setText(warning.value_or(QString()));
    m_warning->setVisible(warning.has_value());
    layout()->invalidate();
}

} // namespace pelmot
