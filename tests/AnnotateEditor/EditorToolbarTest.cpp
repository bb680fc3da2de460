// ctest-labels: gui
#include "AnnotateEditor/EditorToolbar.h"

#include "AnnotateEditor/SegmentedControl.h"
#include "Localization/L10n.h"
#include "Platform/Defaults.h"

#include <QColorDialog>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace pelmot;
using Kind = Annotation::Kind;

namespace {

// Each request is appended as one word, so a test can compare both which calls arrived and their
// order. The background request also keeps its view and rectangle, because the popover position is
// checked from them.
struct DelegateCalls : EditorToolbarDelegate {
    QStringList calls;
    // Not owned, and null until the first background request arrives.
    QWidget* anchorView = nullptr;
    QRectF anchor;

    void toolbarToggleCrop() override { calls << QStringLiteral("crop"); }
    void toolbarAddImage() override { calls << QStringLiteral("addImage"); }
    void toolbarShowBackground(QWidget* from, const QRectF& rect) override
    {
        calls << QStringLiteral("background");
        anchorView = from;
        anchor = rect;
    }
    void toolbarSaveAs() override { calls << QStringLiteral("saveAs"); }
    void toolbarDone() override { calls << QStringLiteral("done"); }
    void toolbarPromptCounterNumber() override { calls << QStringLiteral("counterNumber"); }
    void toolbarAutoBlur(AutoBlurTarget target) override
    {
        // The target is folded into the entry, and anything other than faces is recorded as text.
        calls << (target == AutoBlurTarget::faces ? QStringLiteral("faces") : QStringLiteral("text"));
    }
};

// One editor window's worth: a state over a small picture and its toolbar, re-synchronised after
// every change the way the window does it.
struct Window {
    // The state is declared before the toolbar, so the toolbar is destroyed first.
    std::shared_ptr<EditorState> state;
    std::unique_ptr<EditorToolbar> toolbar;

    // Preferences are read from the given defaults while the state is built, so a test that wants
    // another starting tool must store it before creating the window.
    Window(platform::Defaults& defaults, std::vector<Annotation> items = {})
    {
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        state = std::make_shared<EditorState>(AnnotationDocument(image, 1, std::move(items)),
                                              EditorPreferences(defaults));
        toolbar = std::make_unique<EditorToolbar>(state);
        // Registered only once the toolbar exists, since the callback dereferences it. The kind of
        // change is ignored and everything is synchronised again. The callback captures this, so a
        // window has to stay where it was built.
        state->addObserver([this](EditorState::Change) { toolbar->sync(); });
    }

    template <typename T = QWidget>
    T* item(const char* identifier) const
    {
        // The search goes by object name and type together and gives null when either differs.
        // Callers dereference the result directly, so identifier and type must match the real
        // widget.
        return toolbar->toolbar()->findChild<T*>(QString::fromLatin1(identifier));
    }
    SegmentedControl* tools() const { return item<SegmentedControl>(EditorToolbar::ID::tools); }
    SegmentedControl* edit() const { return item<SegmentedControl>(EditorToolbar::ID::edit); }
    QMenu* menu(const char* identifier) const { return item<QToolButton>(identifier)->menu(); }
};

// Finds an entry by its exact visible text. Separators are skipped because a section heading can
// carry the same text as an entry, as "Blur" does.
QAction* action(QMenu* menu, const QString& text)
{
    for (QAction* item : menu->actions()) {
        if (item->text() == text && !item->isSeparator())
            return item;
    }
    // This failure does not end the test, and callers chain trigger() or icon() onto the result,
    // so a harmless static action is returned instead of null.
    ADD_FAILURE() << "no menu item " << text.toStdString();
    static QAction none;
    return &none;
}

QStringList titles(QMenu* menu)
{
    QStringList texts;
    for (QAction* item : menu->actions()) {
        if (!item->isSeparator())
            texts << item->text();
    }
    return texts;
}

QStringList checked(QMenu* menu)
{
    QStringList texts;
    for (QAction* item : menu->actions()) {
        if (item->isChecked())
            texts << item->text();
    }
    return texts;
}

// A section heading is a separator that has text; plain dividing lines have none and are left out.
QStringList sections(QMenu* menu)
{
    QStringList texts;
    for (QAction* item : menu->actions()) {
        if (item->isSeparator() && !item->text().isEmpty())
            texts << item->text();
    }
    return texts;
}

class EditorToolbarTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::en); }

    // The directory must be declared before the defaults, whose initialiser takes a path inside
    // it. Both are new for each test, so preferences saved by one test do not reach the next.
    QTemporaryDir dir;
    platform::Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
};

TEST_F(EditorToolbarTest, ItemsStandInTheirFixedOrder)
{
    Window window(defaults);
    QStringList names;
    // A toolbar holds actions, so each one is mapped to its widget to read the identifier stored
    // as object name.
    for (QAction* item : window.toolbar->toolbar()->actions())
        names << window.toolbar->toolbar()->widgetForAction(item)->objectName();
    EXPECT_EQ(names, EditorToolbar::itemIdentifiers());
    EXPECT_EQ(window.toolbar->toolbar()->objectName(), QStringLiteral("PelmotAnnotate"));
}

TEST_F(EditorToolbarTest, SyncSelectsTheSegmentAtTheToolsToolbarPosition)
{
    // Stored as a raw value before the window is built, so the state starts with the counter tool
    // and the first synchronisation has to select position 7.
    defaults.set(QString::fromLatin1(EditorPreferences::toolKey), rawValue(EditorTool::counter));
    Window window(defaults);
    EXPECT_EQ(window.tools()->selectedSegment(), 7);
    EXPECT_TRUE(window.tools()->isSelected(7));
    EXPECT_FALSE(window.edit()->isSelected(0));

    // Changing the state directly moves the selection through the observer; the clicks below check
    // the opposite direction, from segment to state.
    window.state->setTool(EditorTool::pixelate);
    EXPECT_TRUE(window.tools()->isSelected(10));
    EXPECT_FALSE(window.tools()->isSelected(7));

    window.tools()->segment(8)->click();
    EXPECT_EQ(window.state->tool(), EditorTool::pencil);
    window.tools()->segment(12)->click();
    EXPECT_EQ(window.state->tool(), EditorTool::redact);
}

// Segment 0 of the edit control mirrors crop mode. Colour, width and style stay usable while
// cropping, and applying the crop restores the tools and the auto-blur button.
TEST_F(EditorToolbarTest, CropModeDisablesOnlyTheToolsAndAutoBlur)
{
    Window window(defaults);
    window.state->beginCrop();
    EXPECT_TRUE(window.edit()->isSelected(0));
    EXPECT_FALSE(window.tools()->isEnabled());
    EXPECT_FALSE(window.item(EditorToolbar::ID::magic)->isEnabled());
    for (const char* id : {EditorToolbar::ID::color, EditorToolbar::ID::width, EditorToolbar::ID::style})
        EXPECT_TRUE(window.item(id)->isEnabled()) << id;

    window.state->applyCrop();
    EXPECT_FALSE(window.edit()->isSelected(0));
    EXPECT_TRUE(window.tools()->isEnabled());
    EXPECT_TRUE(window.item(EditorToolbar::ID::magic)->isEnabled());
}

TEST_F(EditorToolbarTest, EditSegmentsAskTheDelegateAndKeepTheModelsState)
{
    Window window(defaults);
    DelegateCalls delegate;
    // With no delegate set the click must do nothing, and the segment must not stay pressed.
    window.edit()->segment(1)->click();
    EXPECT_FALSE(window.edit()->isSelected(1));

    window.toolbar->setDelegate(&delegate);
    window.edit()->segment(1)->click();
    EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("addImage")});
    EXPECT_FALSE(window.edit()->isSelected(1));

    // A width of 90 gives segments of 30 each, so segment 2 starts at 2 × 30 = 60 and its anchor
    // is (60, 0, 30, 28) in the control's own coordinates.
    window.edit()->resize(90, 28);
    window.edit()->segment(2)->click();
    EXPECT_EQ(delegate.anchorView, window.edit());
    EXPECT_EQ(delegate.anchor, QRectF(60, 0, 30, 28));
    // The background card is off in the model, so the segment does not stay on.
    EXPECT_FALSE(window.edit()->isSelected(2));

    window.item<QToolButton>(EditorToolbar::ID::save)->click();
    action(window.item<QToolButton>(EditorToolbar::ID::magic)->menu(), QStringLiteral("Blur Sensitive Text"))->trigger();
    // The first two entries, addImage and background, come from the clicks above, so the
    // comparison starts at the third.
    EXPECT_EQ(delegate.calls.mid(2), (QStringList{QStringLiteral("saveAs"), QStringLiteral("text")}));
}

TEST_F(EditorToolbarTest, MenusShowTheSelectedMarksStyleOverTheTools)
{
    Annotation text = Annotation::make(Kind::text, Rect(10, 10, 0, 0), AnnotationStyle());
    text.style.color = *AnnotationColor::fromHex(QStringLiteral("#FF9500"));
    text.style.lineWidth = 4;
    text.style.textStyle = TextStyle::label;
    Window window(defaults, {text});

    // With the select tool and nothing selected, the style menu offers the sections of all kinds
    // that have style choices.
    window.state->setTool(EditorTool::select);
    EXPECT_EQ(sections(window.menu(EditorToolbar::ID::style)),
              (QStringList{"Arrow", "Text", "Spotlight", "Counter", "Highlighter", "Blur"}));
    // With no counter selected the item sets the next counter's number.
    const QStringList items = titles(window.menu(EditorToolbar::ID::style));
    EXPECT_TRUE(items.contains(QStringLiteral("Set Next Number…")));
    EXPECT_FALSE(items.contains(QStringLiteral("Set Number…")));

    // Selecting the text mark narrows the menu to its own section, and the ticks now come from the
    // mark's style instead of the style for new marks.
    window.state->setSelection(text.id);
    EXPECT_EQ(sections(window.menu(EditorToolbar::ID::style)), QStringList{"Text"});
    EXPECT_EQ(checked(window.menu(EditorToolbar::ID::style)), QStringList{"Label"});
    EXPECT_EQ(checked(window.menu(EditorToolbar::ID::color)), QStringList{"Orange"});
    EXPECT_TRUE(action(window.menu(EditorToolbar::ID::color), QStringLiteral("Other…"))->icon().isNull());
    // A width of 4 is no menu width; the text size of 16 is.
    EXPECT_EQ(checked(window.menu(EditorToolbar::ID::width)), QStringList{"16 pt"});

    // A choice made while a mark is selected goes to two places: the mark itself and the style
    // that new marks get.
    action(window.menu(EditorToolbar::ID::style), QStringLiteral("Plain"))->trigger();
    EXPECT_EQ(window.state->selectedItem()->style.textStyle, TextStyle::plain);
    EXPECT_EQ(window.state->style().textStyle, TextStyle::plain);
    EXPECT_EQ(checked(window.menu(EditorToolbar::ID::style)), QStringList{"Plain"});
}

TEST_F(EditorToolbarTest, AColourOutsideThePaletteMarksOther)
{
    Window window(defaults);
    // These components are 51, 102 and 153 of 255, which match no palette entry, so the tick falls
    // to the last resort, "Other…".
    window.state->updateStyle([](AnnotationStyle& style) { style.color = {0.2, 0.4, 0.6, 1}; });
    EXPECT_EQ(checked(window.menu(EditorToolbar::ID::color)), QStringList{"Other…"});
    // The entry carries an icon while a custom colour is in use; with a palette colour such as
    // orange it has none.
    EXPECT_FALSE(action(window.menu(EditorToolbar::ID::color), QStringLiteral("Other…"))->icon().isNull());

    action(window.menu(EditorToolbar::ID::color), QStringLiteral("Teal"))->trigger();
    EXPECT_EQ(window.state->style().color.hex(), QStringLiteral("#30B0C7"));
    EXPECT_EQ(checked(window.menu(EditorToolbar::ID::color)), QStringList{"Teal"});

    // The press-and-hold menu of the blur tool picks blur or pixelate.
    QMenu* blurMenu = window.tools()->segment(10)->menu();
    // The menu is dereferenced next, so a missing one must end the test here.
    ASSERT_TRUE(blurMenu);
    action(blurMenu, QStringLiteral("Blur"))->trigger();
    EXPECT_EQ(window.state->style().obscureStyle, ObscureStyle::blur);
    // The menu is fetched again from the segment, so the check does not rely on the earlier
    // pointer outliving the synchronisation.
    EXPECT_EQ(checked(window.tools()->segment(10)->menu()), QStringList{"Blur"});
}

// One dialog serves all toolbars, and its colour changes go to the current owner alone. Opening it
// from another toolbar moves the ownership.
TEST_F(EditorToolbarTest, TheColourDialogBelongsToTheToolbarThatOpenedItLast)
{
    Annotation arrow = Annotation::make(Kind::arrow, Rect(10, 10, 50, 50), AnnotationStyle());
    // Black differs from the default red, which lets the test tell the mark's colour from the
    // colour for new marks.
    arrow.style.color = AnnotationColor::blackColor();
    Window first(defaults, {arrow});
    Window second(defaults);
    first.state->setTool(EditorTool::select);
    first.state->setSelection(arrow.id);
    QColorDialog* panel = EditorToolbar::sharedColorPanel();

    action(first.menu(EditorToolbar::ID::color), QStringLiteral("Other…"))->trigger();
    // It starts at the colour new marks get, not at the selected mark's.
    EXPECT_EQ(AnnotationColor::fromQColor(panel->currentColor()).hex(), QStringLiteral("#FF3B30"));
    EXPECT_EQ(EditorToolbar::colorPanelOwner(), first.toolbar.get());

    action(second.menu(EditorToolbar::ID::color), QStringLiteral("Other…"))->trigger();
    // Setting the colour in code notifies the owner just as a pick by the user would. The second
    // window changes, while the first keeps both its style and its selected arrow.
    panel->setCurrentColor(QColor(0, 128, 0));
    EXPECT_EQ(second.state->style().color.hex(), QStringLiteral("#008000"));
    EXPECT_EQ(first.state->style().color.hex(), QStringLiteral("#FF3B30"));
    EXPECT_EQ(first.state->document().item(arrow.id)->style.color, AnnotationColor::blackColor());

    // Detaching a toolbar that no longer owns the dialog must leave the present owner in place.
    first.toolbar->detachColorPanel();
    EXPECT_EQ(EditorToolbar::colorPanelOwner(), second.toolbar.get());
    second.toolbar->detachColorPanel();
    EXPECT_EQ(EditorToolbar::colorPanelOwner(), nullptr);
    // Without an owner a new colour goes nowhere, so the second window keeps its green.
    panel->setCurrentColor(QColor(0, 0, 255));
    EXPECT_EQ(second.state->style().color.hex(), QStringLiteral("#008000"));
    // The dialog is shared beyond this test, so it is not left open for the next one.
    panel->hide();
}

} // namespace
