/*
 * Asks for a capture's name in a modal dialog and turns the typed text into the name to use. ask()
 * builds the dialog, waits in its event loop for an answer, and hands the field's text to
 * chosenName(). The latter works on plain strings and needs no dialog.
 */
#include "Quillmark/Capture/NamePrompt.h"

#include "Localization/L10n.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelmot::NamePrompt {

QString chosenName(const QString& typed, const QString& defaultName)
{
    qsizetype start = 0;
    qsizetype end = typed.size();
    // Any Unicode space (no-break, em, ideographic…) and tab, but not a line break: a name of such
    // spaces alone is as empty as one of ordinary spaces.
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (start < end && blank(typed[start]))
        ++start;
    // The bound at start matters for blank text: two spaces leave start and end both at 2, so the
    // middle is empty and the default is returned. A tab, a space, "Demo" and a space give start 2
    // and end 6.
    while (end > start && blank(typed[end - 1]))
        --end;
    const QString trimmed = typed.mid(start, end - start);
    return trimmed.isEmpty() ? defaultName : trimmed;
}

std::optional<QString> ask(const QString& defaultName)
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("NamePrompt"));
    dialog.setWindowTitle(L("Name this capture"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* title = new QLabel(L("Name this capture"), &dialog);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* field = new QLineEdit(defaultName, &dialog);
    field->setFixedSize(300, 24);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* save = buttons->addButton(L("Save"), QDialogButtonBox::AcceptRole);
    buttons->addButton(L("Cancel"), QDialogButtonBox::RejectRole);
    save->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(title);
    layout->addWidget(field);
    layout->addWidget(buttons);
    field->setFocus();
    // With the default selected, typing replaces it at once.
    field->selectAll();

    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    // Escape and closing the window also reject the dialog, so they count as cancelling.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return chosenName(field->text(), defaultName);
}

} // namespace pelmot::NamePrompt
