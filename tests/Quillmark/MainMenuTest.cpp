// ctest-labels: gui
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Quillmark/Shell/MainMenu.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

// Checks the menus MainMenu builds and the keys they answer to. titlesOf turns a menu into one
// string per entry, its text, a space and its shortcut, with "---" for a separator, so one list
// comparison covers wording, keys and order. One test reads the entries in two languages; the
// other attaches a menu to a shown window and sends key events to it.
QStringList titlesOf(const QMenu* menu)
{
    QStringList titles;
    for (const QAction* action : menu->actions())
        titles.append(action->isSeparator() ? QStringLiteral("---") : action->text() + " " + action->shortcut().toString());
    return titles;
}

TEST(MainMenu, EntriesAndKeysInBothLanguages)
{
    L10n::setLanguage(AppLanguage::en);
    {
        MainMenu menu([] {});
        ASSERT_EQ(menu.menus().size(), 3);
        EXPECT_EQ(titlesOf(menu.menus()[0]), (QStringList{"Settings… Ctrl+,", "---", "Quit Pelmot Ctrl+Q"}));
        EXPECT_EQ(menu.menus()[1]->title(), "Edit");
        EXPECT_EQ(titlesOf(menu.menus()[1]), (QStringList{"Undo Ctrl+Z", "Redo Ctrl+Shift+Z", "---", "Cut Ctrl+X", "Copy Ctrl+C",
                                                          "Paste Ctrl+V", "Select All Ctrl+A"}));
        EXPECT_EQ(titlesOf(menu.menus()[2]), (QStringList{"Close Ctrl+W", "Minimize Ctrl+M"}));
    }
    // With no stored language the next menu is built in the one used by default, which the checks
    // below expect not to be English.
    platform::Defaults::standard().remove(QString::fromLatin1(L10n::defaultsKey));
    MainMenu ukrainian([] {});
    EXPECT_EQ(ukrainian.menus()[0]->actions().last()->text(), L("Quit Pelmot"));
    // The check above would also pass if the lookup returned its key unchanged; this one shows
    // that a translation was used.
    EXPECT_NE(ukrainian.menus()[0]->actions().last()->text(), QStringLiteral("Quit Pelmot"));
    EXPECT_EQ(ukrainian.menus()[0]->actions().last()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

TEST(MainMenu, KeysActInTheWindowTheyAreAttachedTo)
{
    int settingsOpened = 0;
    MainMenu menu([&] { ++settingsOpened; });
    QWidget window;
    auto* field = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(field);
    menu.attach(&window);
    window.show();
    window.activateWindow();
    // Qt matches window shortcuts only in the active window, so the key checks below depend on
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("hello"));
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(field->text(), QStringLiteral("hello")) << "undo reaches the text field";

    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(settingsOpened, 1);
    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
