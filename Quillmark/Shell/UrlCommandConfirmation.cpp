#include "Quillmark/Shell/UrlCommandConfirmation.h"

#include "Localization/L10n.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace pelmot {

namespace {
bool needsEscaping(char32_t c)
{
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
        return true;
    switch (c) {
    case 0x061c: // Arabic letter mark
    case 0x200e: // left-to-right mark
    case 0x200f: // right-to-left mark
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
    }
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
} // namespace

QString UrlCommandConfirmation::escapedForDisplay(const QString& text)
{
    QString result;
    for (char32_t c : text.toUcs4()) {
        if (needsEscaping(c))
            result += QStringLiteral("\\u{%1}").arg(QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        else
            result += QString::fromUcs4(&c, 1);
    }
    return result;
}

UrlCommandConfirmation::UrlCommandConfirmation(const QString& displayName, const std::optional<QString>& filePath, QWidget* parent)
    : QDialog(parent)
    , m_message(L("Allow “%@” requested by another app?", escapedForDisplay(displayName)))
    , m_informative(filePath ? L("Another app asked Pelmot to open this file:\n%@", escapedForDisplay(*filePath))
                             : L("Another app asked Pelmot to take a screenshot without you selecting anything. "
                                 "Allow it only if you started this yourself."))
{
    setWindowTitle(QStringLiteral("Pelmot"));
    auto* layout = new QVBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    layout->addWidget(icon);
    QLabel* message = plainLabel(m_message, this);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    layout->addWidget(message);
    layout->addWidget(plainLabel(m_informative, this));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(L("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton* allow = buttons->addButton(L("Allow"), QDialogButtonBox::AcceptRole);
    allow->setAutoDefault(false);
    allow->setDefault(false);
    cancel->setDefault(true);
    cancel->setFocus();
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString UrlCommandConfirmation::messageText() const { return m_message; }

QString UrlCommandConfirmation::informativeText() const { return m_informative; }

bool UrlCommandConfirmation::ask(const QString& displayName, const std::optional<QString>& filePath)
{
    UrlCommandConfirmation dialog(displayName, filePath);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Brought forward once it is up: the request came from another program, which has the focus.
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.raise();
        dialog.activateWindow();
    });
    return dialog.exec() == QDialog::Accepted;
}

} // namespace pelmot
