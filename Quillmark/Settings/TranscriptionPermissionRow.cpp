#include "Quillmark/Settings/TranscriptionPermissionRow.h"

#include "Localization/L10n.h"
#include "Platform/Symbols.h"
#include "Quillmark/Settings/PrefLayout.h"

#include <QHBoxLayout>
#include <QLabel>

namespace pelmot {

TranscriptionPermissionRow::TranscriptionPermissionRow(std::function<Transcriber::Permission()> permission, QWidget* parent)
    : QWidget(parent)
    , m_permission(std::move(permission))
{
    setObjectName(QStringLiteral("transcriptionPermission"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    constexpr int symbolSize = 14;
    auto* warning = new QLabel;
    warning->setPixmap(platform::Symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"), symbolSize, QColor(255, 149, 0),
                                                 devicePixelRatioF()));
    // Wrapped and sized like the note above it, in the colour of plain text, and narrower by the
    // symbol so that the row ends where the note does.
    QWidget* text = PrefLayout::note(L("Speech recognition isn’t installed on this computer."));
    text->setForegroundRole(QPalette::WindowText);
    text->setFixedWidth(PrefLayout::noteWidth - symbolSize - layout->spacing());
    layout->addWidget(warning, 0, Qt::AlignVCenter);
    layout->addWidget(text, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    refresh();
}

void TranscriptionPermissionRow::refresh()
{
    const bool warn = m_permission() == Transcriber::Permission::denied;
    if (warn == !isHidden())
        return;
    setVisible(warn);
    if (parentWidget())
        PrefLayout::refit(this);
}

} // namespace pelmot
