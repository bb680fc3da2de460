// ctest-labels: gui
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Quillmark/Selection/AreaContextMenu.h"
#include "Quillmark/Selection/AreaPresetsMenu.h"
#include "Quillmark/Selection/SavedAreaNamePrompt.h"
#include "Quillmark/Selection/SavedAreasEditor.h"
#include "Quillmark/Shared/TabularDigits.h"
#include "Quillmark/Selection/SavedAreasStore.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace pelmot;
using platform::Defaults;

namespace {

// Exercises the list of saved areas from its store up to the menus, the name prompt and the
// editor. Tests change the store or operate a widget, then look at the other side: what the
// widgets show, or what a second defaults object reads from the same path. Directory, path,
// defaults and store are declared in the order in which each needs the one before, and the
// editor's fixture derives from this one so that the store exists first and outlives the editor.
class SavedAreasTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    QString m_path = m_dir.filePath("defaults.json");
    std::unique_ptr<Defaults> m_defaults = std::make_unique<Defaults>(m_path);
    std::unique_ptr<SavedAreasStore> m_store = std::make_unique<SavedAreasStore>(*m_defaults);

    // What a program started now would load.
    SavedAreaList reloaded() const
    {
        // A separate object on the same path, so that nothing is answered from the memory of
        // m_defaults. The list is returned by value and so outlives both locals.
        Defaults fresh(m_path);
        return SavedAreasStore(fresh).list();
    }
};

QStringList names(const SavedAreaList& list)
{
    QStringList result;
    for (const SavedArea& area : list.areas())
        result << area.name;
    return result;
}

// The checked rows of a menu, by title.
QStringList checkedTitles(const QMenu& menu)
{
    QStringList result;
    for (const QAction* action : menu.actions())
        if (action->isChecked())
            result << action->text();
    return result;
}

// Matches the whole title exactly and returns null if there is none, which the tests also use to
// show that a row is absent.
QAction* actionTitled(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

// Leaves select, save and cancel unset; a test that needs them adds its own. The rectangle is
// handed over as a function, so the menu asks for it instead of being given a value.
AreaMenuActions selectionOf(Rect rect)
{
    AreaMenuActions actions;
    actions.rect = [rect] { return rect; };
    // Plays the part of the screen check: an area starting at 9000 is refused, one starting at 10
    // is accepted.
    actions.canSelect = [](const SavedArea& area) { return area.rect.minX() < 5000; };
    return actions;
}

} // namespace

TEST_F(SavedAreasTest, EveryChangeIsStoredAtOnceAndSurvivesARestart)
{
    QSignalSpy changes(m_store.get(), &SavedAreasStore::listChanged);
    m_store->add("Work", Rect(0, 0, 100, 100));
    m_store->add(" work ", Rect(10.4, 20.6, 100.2, 50.1));
    EXPECT_EQ(names(reloaded()), QStringList{"work"}) << "a name in other letter case replaces the area";
    // Rounded outward: the edges 10.4 and 110.6 go to 10 and 111, a width of 101; 20.6 and 70.7 go
    // to 20 and 71, a height of 51.
    EXPECT_EQ(reloaded().areas()[0].rect, Rect(10, 20, 101, 51));

    for (int i = 1; i <= 10; ++i)
        m_store->add(QStringLiteral("Area %1").arg(i), Rect(i, i, 10, 10));
    EXPECT_EQ(reloaded().areas().size(), SavedAreaList::limit);
    EXPECT_FALSE(names(reloaded()).contains("work")) << "the eleventh area drops the oldest";

    // A copy taken before the rename. The removal below still finds its entry although the copy
    // carries the old name, so entries are not matched by name.
    const SavedArea first = m_store->list().areas()[0];
    m_store->rename(first, "Header");
    EXPECT_EQ(reloaded().areas()[0].name, "Header");
    m_store->remove(first);
    EXPECT_EQ(reloaded(), m_store->list());
    EXPECT_EQ(reloaded().areas().size(), SavedAreaList::limit - 1);
    // Two additions, ten more in the loop, one rename and one removal make 14; replacing or
    // dropping an area within an addition does not notify a second time.
    EXPECT_EQ(changes.count(), 14);
}

TEST_F(SavedAreasTest, ChangesThatChangeNothingStillNotifyAndWrite)
{
    const SavedArea area = m_store->add("Kept", Rect(0, 0, 10, 10));
    // With the stored list gone, finding it again below proves that the rename wrote it, even
    // though a blank name changes nothing.
    m_defaults->remove(QString::fromLatin1(SavedAreaList::defaultsKey));
    QSignalSpy changes(m_store.get(), &SavedAreasStore::listChanged);
    m_store->rename(area, "   ");
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(names(reloaded()), QStringList{"Kept"}) << "written again though unchanged";

    m_defaults->remove(QString::fromLatin1(SavedAreaList::defaultsKey));
    // A new id that is not in the list, so there is nothing to remove.
    m_store->remove(SavedArea{QUuid::createUuid(), "Gone", Rect(0, 0, 1, 1)});
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(names(reloaded()), QStringList{"Kept"});

    // Replacing the list is not a stored change, and an equal list tells nobody.
    m_store->setList(m_store->list());
    EXPECT_EQ(changes.count(), 2);
}

TEST(AreaContextMenu, CheckMarksFollowTheSelectionAtTheClick)
{
    // Here the selection is rounded to the nearest point: 1280.4 × 719.6 counts as 1280 × 720,
    // where rounding outward would give 1281 × 720. Both the size and its ratio are checked then.
    // A selection of 801 × 500 matches no row.
    const struct {
        Rect selection;
        QStringList checked;
    } cases[] = {
        {Rect(0, 0, 1280, 720), {"1280 × 720", "16:9"}},
        {Rect(0, 0, 1280.4, 719.6), {"1280 × 720", "16:9"}},
        {Rect(0, 0, 500, 500), {"1:1"}},
        {Rect(0, 0, 801, 500), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection.width());
        QTemporaryDir dir;
        Defaults defaults(dir.filePath("d.json"));
        SavedAreasStore store(defaults);
        // The caller owns the menu. It is declared after the store, so it is destroyed first.
        std::unique_ptr<QMenu> menu(AreaContextMenu::make(selectionOf(c.selection), store));
        EXPECT_EQ(checkedTitles(*menu), c.checked);
    }
}

TEST_F(SavedAreasTest, ContextMenuListsSavedAreas)
{
    {
        std::unique_ptr<QMenu> empty(AreaContextMenu::make(selectionOf(Rect(0, 0, 10, 10)), *m_store));
        QAction* none = actionTitled(*empty, L("No saved areas"));
        ASSERT_TRUE(none);
        EXPECT_FALSE(none->isEnabled());
        EXPECT_EQ(empty->actions().last()->text(), L("Save Area…")) << "no cancel action, no Cancel row";
    }

    m_store->add("Far", Rect(9000, 9000, 100, 100));
    m_store->add("Tom & Jerry", Rect(10, 20, 300, 200));
    m_store->add("Near", Rect(11, 20, 300, 200));
    // Rounded outward this is the rectangle of "Tom & Jerry": 10.5 to 309.7 becomes 10 to 310, and
    // 20 to 219.5 becomes 20 to 220, giving 300 × 200 at (10, 20).
    AreaMenuActions actions = selectionOf(Rect(10.5, 20, 299.2, 199.5));
    std::optional<SavedArea> selected;
    actions.select = [&](const SavedArea& area) { selected = area; };
    int saves = 0, cancels = 0;
    actions.save = [&] { ++saves; };
    actions.cancel = [&] { ++cancels; };
    std::unique_ptr<QMenu> menu(AreaContextMenu::make(actions, *m_store));

    EXPECT_FALSE(actionTitled(*menu, L("No saved areas")));
    QAction* far = actionTitled(*menu, "Far  —  100 × 100");
    ASSERT_TRUE(far);
    EXPECT_FALSE(far->isEnabled()) << "an area on no screen is listed but disabled";
    QAction* tom = actionTitled(*menu, "Tom && Jerry  —  300 × 200");
    ASSERT_TRUE(tom) << "user text shows its ampersand, not a mnemonic";
    EXPECT_TRUE(tom->isChecked()) << "equal to the selection rounded outward";
    EXPECT_FALSE(actionTitled(*menu, "Near  —  300 × 200")->isChecked()) << "one point off";

    tom->trigger();
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->name, "Tom & Jerry");
    actionTitled(*menu, L("Save Area…"))->trigger();
    EXPECT_EQ(saves, 1);
    // The Cancel row exists now that the cancel action is set, and it comes after the row for
    // saving.
    EXPECT_EQ(menu->actions().last()->text(), L("Cancel"));
    menu->actions().last()->trigger();
    EXPECT_EQ(cancels, 1);
}

TEST_F(SavedAreasTest, PresetsMenuFollowsTheStoreWithoutMarks)
{
    // The same selection gets two check marks in the context menu; here it must get none.
    AreaPresetsMenu menu(selectionOf(Rect(0, 0, 1280, 720)), *m_store);
    const auto titles = [&] {
        QStringList result;
        for (const QAction* action : menu.actions())
            if (!action->isSeparator())
                result << action->text();
        return result;
    };
    // Seven fixed titles come first, separators not counted. What follows is the saved areas and
    // the row for saving, so a new fixed row would shift this index.
    EXPECT_EQ(titles().mid(7), QStringList{L("Save Area…")}) << "no row for an empty list";
    EXPECT_TRUE(checkedTitles(menu).isEmpty());

    m_store->add("Far", Rect(9000, 9000, 100, 100));
    // The menu made above is looked at again, not a new one, so it has to follow the store by
    // itself.
    EXPECT_EQ(titles().mid(7), (QStringList{"Far  —  100 × 100", L("Save Area…")}));
    EXPECT_FALSE(actionTitled(menu, "Far  —  100 × 100")->isEnabled());
}

TEST(SavedAreaNamePrompt, AnswersWithTheTextAsTypedOrNothing)
{
    // Runs one prompt from its suggested name to its answer: checks the texts, replaces the name
    // and presses the chosen button.
    const auto answer = [](const QString& typed, bool save) {
        SavedAreaNamePrompt prompt(Rect(0, 0, 1280.7, 720.2), "Area 1");
        EXPECT_EQ(prompt.field()->text(), "Area 1");
        bool shown = false;
        for (const QLabel* label : prompt.findChildren<QLabel*>())
            shown = shown || label->text().endsWith("\n1280 × 720");
        EXPECT_TRUE(shown) << "the size is cut, not rounded";
        prompt.field()->setText(typed);
        QPushButton* button = nullptr;
        for (QPushButton* candidate : prompt.findChildren<QPushButton*>())
            if (candidate->text() == L(save ? "Save" : "Cancel"))
                button = candidate;
        // Leaves before exec, which would otherwise wait for a click that nobody makes.
        if (!button)
            return std::optional<QString>("no button");
        // Queued beforehand because exec blocks; the click is delivered once the prompt's own
        // event loop runs.
        QTimer::singleShot(0, button, &QPushButton::click);
        prompt.exec();
        return prompt.answer();
    };
    // An empty name that was saved is still an answer, distinct from the nullopt of a cancelled
    // prompt. Nor are spaces trimmed here; the store does that when it adds an area.
    EXPECT_EQ(answer("", true), QString(""));
    EXPECT_EQ(answer("  spaced  ", true), QString("  spaced  "));
    EXPECT_EQ(answer("typed", false), std::nullopt);
}

// Adds an editor on the inherited store. A change replaces the editor's rows, so the tests look
// labels and fields up anew after each change instead of keeping pointers to them.
class SavedAreasEditorTest : public SavedAreasTest {
protected:
    // Rows replaced by a change go at the next turn of the event loop.
    QLineEdit* field()
    {
        // Without this, a field that is closed but not yet deleted would still be found.
        settle();
        return m_editor->findChild<QLineEdit*>("nameField");
    }
    QLabel* nameOf(int index)
    {
        settle();
        // Gives null, not an assertion, when there is no such row.
        return m_editor->findChildren<QLabel*>("name").value(index);
    }
    // Delivers the pending deleteLater calls of all objects. Processing events alone would not do
    // it here, since Qt holds these back while no event loop is running.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    std::unique_ptr<SavedAreasEditor> m_editor = std::make_unique<SavedAreasEditor>(*m_store);
};

TEST_F(SavedAreasEditorTest, ShowsTheAreasOrWhyThereAreNone)
{
    EXPECT_FALSE(m_editor->findChild<QFrame*>("savedAreas"));
    const QLabel* help = m_editor->findChild<QLabel*>("help");
    EXPECT_EQ(help->text(), L("Right-click the area while adjusting it and choose “Save Area…”. Up to %d areas.", 10));

    m_store->add("One", Rect(0, 0, 10, 10));
    settle();
    // Dividers stand only between rows: none for one area, two for three.
    EXPECT_TRUE(m_editor->findChildren<QFrame*>("divider").isEmpty());
    m_store->add("Two", Rect(0, 0, 10, 10));
    m_store->add("Three", Rect(0, 0, 10, 10));
    // Rows replaced by the additions would otherwise still be counted with their dividers.
    settle();
    EXPECT_EQ(m_editor->findChildren<QFrame*>("divider").size(), 2);
    EXPECT_EQ(nameOf(0)->text(), "Three") << "newest first";
}

TEST_F(SavedAreasEditorTest, ALongNameIsCutAtTheRowsEndAndTheSmallTextsAreSmallerThanThePanes)
{
    const QString longName = QStringLiteral("A saved area whose name goes on and on well past any row");
    m_store->add(longName, Rect(0, 0, 1280, 720));
    // Shown so that the layout gives the label its real width, on which the cut depends.
    m_editor->show();
    settle();
    QLabel* name = nameOf(0);
    ASSERT_TRUE(name);
    const QFontMetrics metrics(name->font());
    EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
    EXPECT_LE(metrics.horizontalAdvance(name->text()), name->contentsRect().width());
    // Two more wide letters must not fit, so the cut gives away less than their width.
    EXPECT_GT(metrics.horizontalAdvance(name->text() + QStringLiteral("MM")), name->contentsRect().width())
        << "the name uses the width the row leaves it";

    const QLabel* help = m_editor->findChild<QLabel*>("help");
    const QLabel* size = m_editor->findChild<QLabel*>("size");
    ASSERT_TRUE(size);
    for (const QLabel* small : {help, size})
        EXPECT_LT(small->font().pointSizeF(), m_editor->font().pointSizeF()) << small->objectName().toStdString();
    EXPECT_EQ(help->width(), m_editor->findChild<QFrame*>("savedAreas")->width()) << "the hint spans the list";
    EXPECT_TRUE(TabularDigits::hasTabularDigits(size->font()));
}

TEST_F(SavedAreasEditorTest, RenamesWithReturnAndKeepsTheNameOnEscapeOrBlank)
{
    m_store->add("Old", Rect(0, 0, 10, 10));
    m_store->add("Other", Rect(0, 0, 10, 10));
    settle();
    // The newest area comes first, so "Old" is row 1 and "Other" row 0.
    QTest::mouseDClick(nameOf(1), Qt::LeftButton);
    ASSERT_TRUE(field());
    EXPECT_EQ(field()->text(), "Old");

    QTest::keyClicks(field(), " new");
    QTest::keyClick(field(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(field());
    EXPECT_EQ(names(reloaded()), (QStringList{"Other", "Old"}));

    QTest::mouseDClick(nameOf(1), Qt::LeftButton);
    EXPECT_EQ(field()->text(), "Old") << "the draft starts again from the name";
    field()->clear();
    QTest::keyClicks(field(), "   ");
    QTest::keyClick(field(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(field());
    EXPECT_EQ(names(reloaded()), (QStringList{"Other", "Old"}));

    QTest::mouseDClick(nameOf(1), Qt::LeftButton);
    QTest::keyClicks(field(), " & more");
    // Opens the other row without Return or Escape; the last comparison shows that "Old" did not
    // take " & more".
    QTest::mouseDClick(nameOf(0), Qt::LeftButton);
    EXPECT_EQ(field()->text(), "Other") << "editing moved; the first row's text is dropped";
    // One letter goes, not the whole name: the field opens with the cursor at the end and nothing
    // selected.
    QTest::keyClick(field(), Qt::Key_Backspace);
    QTest::keyClick(field(), Qt::Key_Return);
    settle();
    EXPECT_EQ(names(reloaded()), (QStringList{"Othe", "Old"}));
}

TEST_F(SavedAreasEditorTest, TheNameFieldTakesTheKeyboardAsTheDoubleClickOpensIt)
{
    m_store->add("Old", Rect(0, 0, 10, 10));
    m_editor->show();
    m_editor->activateWindow();
    // A widget gets the keyboard focus only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_editor.get()));
    QTest::mouseDClick(nameOf(0), Qt::LeftButton);
    ASSERT_TRUE(field());
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), field());
    // Typed into whatever has the focus, not into field(), so the name changes only if the
    // keyboard has really moved there.
    QTest::keyClicks(QApplication::focusWidget(), "Zed");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(names(reloaded()), QStringList{"OldZed"});
}

TEST_F(SavedAreasEditorTest, DeletingTheRowBeingEditedLeavesNoField)
{
    m_store->add("Gone", Rect(0, 0, 10, 10));
    settle();
    QTest::mouseDClick(nameOf(0), Qt::LeftButton);
    ASSERT_TRUE(field());
    // Deletes the only area while its field is open, so the rows, the field and the list's frame
    // must all go.
    m_editor->findChild<QToolButton*>("delete")->click();
    settle();
    EXPECT_TRUE(reloaded().areas().empty());
    EXPECT_FALSE(field());
    EXPECT_FALSE(m_editor->findChild<QFrame*>("savedAreas"));
}
