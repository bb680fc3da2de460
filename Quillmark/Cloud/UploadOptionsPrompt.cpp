/*
 * Asks the user how one upload is to be shared and turns the answers into upload options. `ask`
 * shows the dialog from `makeDialog`, reads its controls through the `read` function once it is
 * accepted, and hands the result to `options`, which needs no widgets. Access and expiry travel
 * between them as combo box indexes, so the order of the items shown must match the arrays they
 * index.
 */
#include "Quillmark/Cloud/UploadOptionsPrompt.h"

#include "Localization/L10n.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace pelmot::UploadOptionsPrompt {

namespace {

// The count picks the plural form, and the number then replaces the `%d` that form still contains:
// 7 gives "After 7 days" in English.
QString expiryTitle(qint64 days)
{
    if (days == 0)
        return L("Never");
    return L10n::plural(days, L("After %d day"), L("After %d days [2-4]"), L("After %d days"))
        .replace(QStringLiteral("%d"), QString::number(days));
}

} // namespace

CloudUploadOptions options(const Choices& choices)
{
    // In the order of the access items in `makeDialog`; reordering one without the other would
    // share uploads with the wrong people.
    static const std::array<QString, 3> privacy{QStringLiteral("public"), QStringLiteral("password"),
                                                QStringLiteral("private")};
    CloudUploadOptions options;
    options.name = choices.name;
    // "work, , home " gives "work" and "home": the blank middle piece survives the split but is
    // empty once trimmed.
    for (const QString& piece : choices.tags.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString tag = piece.trimmed();
        if (!tag.isEmpty())
            options.tags.append(tag);
    }
    // A combo box without a selection reports -1, which the clamp turns into the first choice
    // instead of an index outside the array.
    const int access = std::clamp(choices.access, 0, int(privacy.size()) - 1);
    options.privacy = privacy[access];
    // The password field can be filled in under any access choice, so its text is dropped unless
    // it applies.
    if (access == 1)
        options.password = choices.password;
    // Index 2 gives 7 days; an index past the end gives the last choice, 365.
    options.expiresInDays = expiryDays[std::clamp(choices.expiry, 0, int(expiryDays.size()) - 1)];
    return options;
}

// The dialog has no parent, so the caller owns it. `read` holds plain pointers to its controls and
// must not be called once the dialog is deleted.
QDialog* makeDialog(const QString& defaultName, std::function<Choices()>& read)
{
    auto* dialog = new QDialog;
    dialog->setWindowTitle(L("Upload to Pelmot Cloud"));
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(L("Upload to Pelmot Cloud"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    form->setVerticalSpacing(8);
    auto* name = new QLineEdit(defaultName);
    name->setFixedWidth(240);
    auto* tags = new QLineEdit;
    tags->setPlaceholderText(QStringLiteral("tag1, tag2"));
    auto* access = new QComboBox;
    access->addItems({L("Anyone with the link"), L("Password protected"), L("Only me")});
    auto* password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(L("Password"));
    auto* expiry = new QComboBox;
    for (const qint64 days : expiryDays)
        expiry->addItem(expiryTitle(days));
    form->addRow(L("Name:"), name);
    form->addRow(L("Tags:"), tags);
    form->addRow(L("Access:"), access);
    form->addRow(QString(), password);
    form->addRow(L("Self destruct:"), expiry);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox;
    // The button does the upload, so it takes the verb; plain "Upload" reads as the settings' noun.
    QPushButton* upload = buttons->addButton(L(TextContext{"button"}, "Upload"), QDialogButtonBox::AcceptRole);
    buttons->addButton(L("Cancel"), QDialogButtonBox::RejectRole);
    upload->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    name->setFocus();
    name->selectAll();

    read = [name, tags, access, password, expiry] {
        return Choices{name->text(), tags->text(), access->currentIndex(), password->text(), expiry->currentIndex()};
    };
    return dialog;
}

std::optional<CloudUploadOptions> ask(const QString& defaultName)
{
    std::function<Choices()> read;
    std::unique_ptr<QDialog> dialog(makeDialog(defaultName, read));
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // Accepting only hides the dialog, so its controls can still be read below.
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return options(read());
}

} // namespace pelmot::UploadOptionsPrompt
