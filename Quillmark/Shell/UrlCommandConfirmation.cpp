/*
 * Builds and shows a prompt around text that another program supplied. The constructor escapes the
 * name and the path before any label gets them, then lays out warning, message, details and
 * buttons so that Cancel is what Return presses. The static ask creates the dialog, ties its end
 * to the caller's callback and returns without waiting. The dialog appears only after the
 * selection overlays have gone, and deletes itself once closed.
 */
#include "Quillmark/Shell/UrlCommandConfirmation.h"

#include "Localization/L10n.h"
#include "Platform/AlertLayout.h"
#include "Platform/KeyboardLayout.h"
#include "Quillmark/Selection/OverlayPresence.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace pelmot {

namespace {
// Works on whole code points. Tab and line feed count as control characters too, so a file name
// cannot add a line of its own to the prompt.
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
        // The first range holds the embeddings and overrides with their terminator, the second the
        // isolates with theirs. Each can reorder the text around it.
        return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
    }
}

// A QLabel left to guess the format would render text that looks like HTML, so plain text is set
// explicitly.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// Shows a shortened text but copies the whole of it, by the keyboard and by its menu.
class ShortenedLabel : public QLabel {
public:
    ShortenedLabel(const QString& shown, QString whole, QWidget* parent)
        : QLabel(shown, parent)
        , m_whole(std::move(whole))
    {
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Key presses reach the label only while it has the focus. A click gives it, and the Tab
        // order passes it by.
        setFocusPolicy(Qt::ClickFocus);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Caught before QLabel sees it, which would copy just the selected part of the shortened
        // text.
        if (platform::matchesLatin(*event, QKeySequence::Copy)) {
            copyWhole();
            return;
        }
        QLabel::keyPressEvent(event);
    }
    // Takes the place of QLabel's own menu, whose Copy would also take the shortened text.
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        QMenu menu(this);
        menu.addAction(L("Copy"), this, [this] { copyWhole(); });
        menu.exec(event->globalPos());
    }

private:
    void copyWhole() const { QGuiApplication::clipboard()->setText(m_whole); }
    // What the constructor passes in: the introducing line and the full path in its escaped form.
    QString m_whole;
};

// The fixed rectangle stands in when no screen is known, so the size limits computed from it stay
// usable.
QRect availableArea(const QWidget* widget)
{
    const QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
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

// Both texts are fixed here, before any widget exists. With a path the details name the file;
// without one they warn about a screenshot.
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
    platform::AlertLayout::giveReadingWidth(*message);
    layout->addWidget(message);
    // The dialog never grows past the screen: a path wider than a line of it is cut in the middle.
    const QRect area = availableArea(this);
    setMaximumSize(area.size());
    if (filePath) {
        // Leaves 160 for the rest of the dialog and stays between 200 and 720: an area 1920 wide
        // gives 720, 800 gives 640, and 300 gives 200.
        const int pathWidth = std::max(200, std::min(area.width() - 160, 720));
        // Escaped first and cut afterwards, so the width is measured on the text that is really
        // shown.
        const QString shownPath =
            fontMetrics().elidedText(escapedForDisplay(*filePath), Qt::ElideMiddle, pathWidth);
        layout->addWidget(new ShortenedLabel(L("Another app asked Pelmot to open this file:\n%@", shownPath),
                                             m_informative, this));
    } else {
        QLabel* informative = plainLabel(m_informative, this);
        platform::AlertLayout::giveReadingWidth(*informative);
        layout->addWidget(informative);
    }

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(L("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton* allow = buttons->addButton(L("Allow"), QDialogButtonBox::AcceptRole);
    // Push buttons in a dialog are auto-default: with the focus on it, Allow would take over
    // Return. Switched off, Return stays with Cancel.
    allow->setAutoDefault(false);
    allow->setDefault(false);
    cancel->setDefault(true);
    cancel->setFocus();
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString UrlCommandConfirmation::messageText() const { return m_message; }

// The full text, even when the label shows the path cut.
QString UrlCommandConfirmation::informativeText() const { return m_informative; }

void UrlCommandConfirmation::ask(const QString& displayName, const std::optional<QString>& filePath,
                                 std::function<void(bool)> answer)
{
    auto* dialog = new UrlCommandConfirmation(displayName, filePath);
    // The dialog has no parent to delete it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog->setWindowModality(Qt::ApplicationModal);
    // Escape and the window's close button end in a rejection as well, so they answer false.
    connect(dialog, &QDialog::finished, dialog,
            [answer = std::move(answer)](int result) { answer(result == QDialog::Accepted); });
    // An open selection's overlay would hide the prompt and, as it goes, give the keyboard back to
    // the window it took it from: the prompt comes once the overlay has gone.
    OverlayPresence::shared().afterOverlays(dialog, [dialog] {
        dialog->show();
        // Brought forward once it is up: the request came from another program, which has the focus.
        QTimer::singleShot(0, dialog, [dialog] {
            dialog->raise();
            dialog->activateWindow();
        });
    });
}

} // namespace pelmot
