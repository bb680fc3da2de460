// ctest-labels: gui
#include "Quillmark/Capture/NamePrompt.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

// Checks how a typed name becomes the result, first through chosenName alone and then through the
// dialog. ask returns only after the dialog is answered, so answerPrompt has to be called before
// it: its timer fires while the dialog is open, fills in the field and clicks a button. Spaces and
// tabs are trimmed from both ends, and a name left empty gives way to the default, but line breaks
// are kept.
TEST(NamePromptTest, ConfirmedNamesAreTrimmedOfWhiteSpaceButNotLineBreaks)
{
    const struct {
        QString typed;
        QString result;
    } cases[] = {
        {QStringLiteral("  Shot  "), QStringLiteral("Shot")},
        {QStringLiteral("\tShot\t"), QStringLiteral("Shot")},
        {QStringLiteral("   "), QStringLiteral("Default")},
        {QString(), QStringLiteral("Default")},
        {QStringLiteral("a b"), QStringLiteral("a b")},
        {QStringLiteral("\u00A0\u2003\u3000"), QStringLiteral("Default")},
        {QStringLiteral("\u3000Shot\u00A0\u202F"), QStringLiteral("Shot")},
        {QStringLiteral("Shot\n"), QStringLiteral("Shot\n")},
        {QStringLiteral("\u2028Shot"), QStringLiteral("\u2028Shot")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NamePrompt::chosenName(c.typed, QStringLiteral("Default")), c.result) << c.typed.toStdString();
}

void answerPrompt(const QString& typed, bool save)
{
    // The text and the choice are captured by value, because the timer fires after answerPrompt
    // has returned.
    QTimer::singleShot(50, [typed, save] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (!dialog || dialog->objectName() != QLatin1String("NamePrompt"))
                continue;
            dialog->findChild<QLineEdit*>()->setText(typed);
            // The prompt may come up in English or Ukrainian, so a button matches by either
            // wording.
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->text() == (save ? QStringLiteral("Save") : QStringLiteral("Cancel"))
                    || button->text() == (save ? QStringLiteral("Зберегти") : QStringLiteral("Скасувати")))
                    button->click();
        }
    });
}

TEST(NamePromptTest, SaveReturnsTheTypedNameAndCancelReturnsNothing)
{
    answerPrompt(QStringLiteral("  Mine "), true);
    EXPECT_EQ(NamePrompt::ask(QStringLiteral("Pelmot 1")), QStringLiteral("Mine"));
    answerPrompt(QStringLiteral("Ignored"), false);
    // Cancelling gives no value at all, which callers can tell apart from the default name
    // returned for an empty field.
    EXPECT_EQ(NamePrompt::ask(QStringLiteral("Pelmot 1")), std::nullopt);
}

} // namespace
