// ctest-labels: unit
#include "AnnotateEditor/EditorState.h"

#include "Platform/Defaults.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmot;
using Change = EditorState::Change;
using Kind = Annotation::Kind;

namespace {

// States made in one test share the store and the list of changes. The list only grows, so a test
// clears it just before the step it wants to measure.
class EditorStateTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    platform::Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    std::vector<Change> changes;

    // A fresh state over a 200 × 100 picture whose changes are collected in `changes`.
    std::unique_ptr<EditorState> makeState(std::vector<Annotation> items = {},
                                           std::optional<Rect> crop = std::nullopt)
    {
        // The size is what the crop and blur cases count on: their rectangles are clipped to x
        // 0…200 and y 0…100.
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::gray);
        auto state = std::make_unique<EditorState>(AnnotationDocument(image, 1, std::move(items), crop),
                                                   EditorPreferences(defaults));
        // The observer is attached after construction, so the list starts with the first change
        // made to the finished state. It captures the fixture, which outlives the states because
        // they are locals of the test body.
        state->addObserver([this](Change change) { changes.push_back(change); });
        return state;
    }

    static Annotation mark(Kind kind, Rect rect) { return Annotation::make(kind, rect, AnnotationStyle()); }
    static auto moveBy(const QUuid& id, double dx)
    {
        // The id is captured by value, so the edit does not depend on the caller's mark. The item
        // is dereferenced unchecked, so the id must belong to a mark in the document.
        return [id, dx](AnnotationDocument& document) { document.item(id)->move(Vector{dx, 0}); };
    }
};

TEST_F(EditorStateTest, ANewStateStartsCleanWithTheRememberedToolAndWritesNothing)
{
    // Both values have to be stored before the state is made, since the test expects a new state
    // to have picked them up already.
    defaults.set(QString::fromLatin1(EditorPreferences::toolKey), 3);
    defaults.set(QString::fromLatin1(EditorPreferences::widthKey), 7.0);
    const QString before = QString::fromUtf8([&] {
        QFile file(defaults.filePath());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }());

    auto state = makeState();
    EXPECT_EQ(state->tool(), EditorTool::ellipse);
    EXPECT_EQ(state->style().lineWidth, 7);
    EXPECT_FALSE(state->hasUnsavedChanges());
    EXPECT_FALSE(state->selection());
    // With nothing to undo or redo, both calls must be silent as well as harmless: the list of
    // changes stays empty.
    state->undo();
    state->redo();
    EXPECT_TRUE(changes.empty());
    QFile file(defaults.filePath());
    file.open(QIODevice::ReadOnly);
    // Comparing the whole file text catches a write of any key, not just of the two stored above.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), before);
}

TEST_F(EditorStateTest, SwitchingToolsRemembersTheToolAndDropsTheSelectionForDrawingTools)
{
    const Annotation box = mark(Kind::rectangle, Rect(10, 10, 20, 20));
    auto state = makeState({box});
    state->setTool(EditorTool::select);
    state->setSelection(box.id);
    state->setSelection(box.id);
    changes.clear();

    // Choosing the tool that is already active reports nothing.
    state->setTool(EditorTool::select);
    EXPECT_TRUE(changes.empty());

    state->setTool(EditorTool::rectangle);
    // Comparing vectors checks the order too: the dropped selection is reported before the new
    // tool.
    EXPECT_EQ(changes, (std::vector{Change::selection, Change::tool}));
    EXPECT_EQ(defaults.integer(QString::fromLatin1(EditorPreferences::toolKey)), 1);
    EXPECT_FALSE(state->selection());

    changes.clear();
    state->setTool(EditorTool::select);
    // Going back to the select tool does not bring the old selection back, so the tool is the
    // single change reported.
    EXPECT_EQ(changes, std::vector{Change::tool});
}

TEST_F(EditorStateTest, NestedInteractiveChangesMakeOneUndoStep)
{
    const Annotation box = mark(Kind::rectangle, Rect(10, 10, 20, 20));
    auto state = makeState({box});
    const auto opened = state->snapshot();

    // Only the outermost begin and end bound the step. The two moves of 5 take x from 10 to 20,
    // and one undo has to take back both, including the one made in the inner pair.
    state->beginInteractiveChange();
    state->editLive(moveBy(box.id, 5));
    state->beginInteractiveChange();
    state->editLive(moveBy(box.id, 5));
    state->endInteractiveChange();
    state->endInteractiveChange();
    EXPECT_EQ(state->document().item(box.id)->start, (Point{20, 10}));

    // An interactive change that changed nothing (a click without a drag) is no step.
    state->beginInteractiveChange();
    state->endInteractiveChange();

    state->undo();
    EXPECT_EQ(state->snapshot(), opened);
    changes.clear();
    // A second undo finds nothing left. Had the inner pair or the empty interactive change been
    // recorded as a step, there would still be something to report here.
    state->undo();
    EXPECT_TRUE(changes.empty());
}

TEST_F(EditorStateTest, UndoDuringADragRecordsTheDragAndUndoesIt)
{
    const Annotation box = mark(Kind::rectangle, Rect(10, 10, 20, 20));
    auto state = makeState({box});
    state->beginInteractiveChange();
    state->editLive(moveBy(box.id, 30));

    // The undo arrives between begin and end. The running drag first becomes a step of its own and
    // is then reversed, which is why redo can bring x back to 40.
    state->undo();
    EXPECT_EQ(state->document().item(box.id)->start, (Point{10, 10}));
    state->redo();
    EXPECT_EQ(state->document().item(box.id)->start, (Point{40, 10}));
    // The drag ended with the undo: a later end records nothing more.
    state->endInteractiveChange();
    // If the late end had recorded another step, this undo would take back that one and leave x at
    // 40.
    state->undo();
    EXPECT_EQ(state->document().item(box.id)->start, (Point{10, 10}));
}

TEST_F(EditorStateTest, AnEditThatChangesNothingReportsButKeepsBothStacks)
{
    const Annotation box = mark(Kind::rectangle, Rect(10, 10, 20, 20));
    auto state = makeState({box});
    state->setSelection(box.id);
    // Nudging by 3 and undoing leaves one step to redo, the one that takes x from 10 to 13. The
    // empty nudge below must not throw it away.
    state->nudgeSelection({3, 0});
    state->undo();
    changes.clear();

    state->nudgeSelection({0, 0});
    // The document is reported even though it is unchanged, so an observer cannot take this report
    // as proof of a difference.
    EXPECT_EQ(changes, std::vector{Change::document});
    state->redo();
    EXPECT_EQ(state->document().item(box.id)->start, (Point{13, 10}));

    // Any real change after an undo clears what could be redone.
    state->undo();
    state->nudgeSelection({1, 0});
    // Nothing is left to redo, so x stays at 11. A step that survived the nudge would put it at
    // 13.
    state->redo();
    EXPECT_EQ(state->document().item(box.id)->start, (Point{11, 10}));
}

TEST_F(EditorStateTest, UndoingAnAddedSelectedMarkClearsTheSelectionFirst)
{
    auto state = makeState();
    const Annotation box = mark(Kind::rectangle, Rect(10, 10, 20, 20));
    // Passing true also selects the new mark, hence the selection report after the document.
    state->add(box, true);
    EXPECT_EQ(changes, (std::vector{Change::document, Change::selection}));
    EXPECT_TRUE(state->hasUnsavedChanges());

    changes.clear();
    state->undo();
    // The order is the reverse of adding: the selection goes first, so that an observer told of
    // the document change does not find a selected mark that no longer exists.
    EXPECT_EQ(changes, (std::vector{Change::selection, Change::document}));
    EXPECT_FALSE(state->selection());
    EXPECT_FALSE(state->hasUnsavedChanges());

    state->redo();
    state->markSaved();
    EXPECT_FALSE(state->hasUnsavedChanges());
    // Unsaved means different from the last saved document, not that steps exist. Undoing to the
    // opened state was clean above, but once the added mark is saved, the same undo leaves a
    // difference.
    state->undo();
    EXPECT_TRUE(state->hasUnsavedChanges());
}

TEST_F(EditorStateTest, DeletingReportsTheDocumentBeforeTheSelection)
{
    const Annotation box = mark(Kind::rectangle, Rect(10, 10, 20, 20));
    auto state = makeState({box});
    // Without a selection there is nothing to delete, and no report is made.
    state->deleteSelection();
    EXPECT_TRUE(changes.empty());
    state->setSelection(box.id);
    changes.clear();
    state->deleteSelection();
    // Here the document comes first, unlike in the undo of an added mark, so an observer of the
    // document must not count on the selection having been reported yet.
    EXPECT_EQ(changes, (std::vector{Change::document, Change::selection}));
    EXPECT_TRUE(state->document().items.empty());
}

TEST_F(EditorStateTest, HundredsOfStepsUndoBackToTheOpenedState)
{
    const Annotation box = mark(Kind::rectangle, Rect(10, 10, 20, 20));
    auto state = makeState({box});
    const auto opened = state->snapshot();
    state->setSelection(box.id);
    // The nudges move x from 10 to 110, and 0.25 is exact in binary, so no rounding error builds
    // up. A history that kept only the last 100 steps would stop at x = 85 and fail the
    // comparison.
    for (int i = 0; i < 400; ++i)
        state->nudgeSelection({0.25, 0});
    for (int i = 0; i < 400; ++i)
        state->undo();
    EXPECT_EQ(state->snapshot(), opened);
}

TEST_F(EditorStateTest, CropDraftsAreRoundedOutwardsAndNeedTwoPixels)
{
    struct Case {
        Rect draft;
        std::optional<Rect> crop;
    };
    // Edges are rounded outwards and clipped to the image, and only then measured. In the first
    // case x runs from 10.4 to 109.6 and becomes 10…110, y from 10.6 to 60.7 becomes 10…61. A
    // width of 0.5 from x = 50 rounds to 1 pixel and is too small, while 1.5 rounds to 2 and is
    // enough. The draft starting at y = 99.5 keeps only row 99. A draft that covers the whole
    // image is stored as no crop.
    const Case cases[] = {
        {Rect(10.4, 10.6, 99.2, 50.1), Rect(10, 10, 100, 51)},
        {Rect(-20, -20, 400, 300), std::nullopt},
        {Rect(50, 20, 0.5, 40), std::nullopt},
        {Rect(50, 20, 1.5, 40), Rect(50, 20, 2, 40)},
        {Rect(50, 99.5, 40, 10), std::nullopt},
        {Rect(300, 300, 20, 20), std::nullopt},
    };
    for (const Case& c : cases) {
        // Starting with a crop makes the refused cases visible: a draft that is too small or
        // outside the image removes the old crop instead of keeping it.
        auto state = makeState({}, Rect(5, 5, 50, 50));
        state->beginCrop();
        EXPECT_EQ(state->cropDraft(), Rect(5, 5, 50, 50));
        state->updateCropDraft(c.draft);
        state->applyCrop();
        EXPECT_EQ(state->document().cropRect, c.crop) << rectToString(c.draft).toStdString();
        EXPECT_FALSE(state->cropDraft());
        // Removing the crop is a step like setting it, so one undo restores the starting crop in
        // each case.
        state->undo();
        EXPECT_EQ(state->document().cropRect, Rect(5, 5, 50, 50));
    }
}

TEST_F(EditorStateTest, ApplyingAnUntouchedCropOfTheWholeImageIsNoStep)
{
    auto state = makeState();
    // Without a draft there is nothing to apply, so the call is silent.
    state->applyCrop();
    EXPECT_TRUE(changes.empty());
    state->beginCrop();
    EXPECT_EQ(state->cropDraft(), Rect(0, 0, 200, 100));
    changes.clear();
    state->applyCrop();
    // The whole image is the same as no crop, so the document ends up equal to the opened one and
    // counts as unchanged. Both reports are still made, the mode because the draft has ended.
    EXPECT_EQ(changes, (std::vector{Change::document, Change::mode}));
    EXPECT_FALSE(state->document().cropRect);
    EXPECT_FALSE(state->hasUnsavedChanges());
}

TEST_F(EditorStateTest, BlurRegionsSkipWhatIsAlreadyNinetyPercentObscured)
{
    // The existing blur spans x 0…100 of a 10 px high strip; each region is 100 px wide.
    struct Case {
        double regionX;
        Kind existing;
        int added;
    };
    // Region and mark are equally wide, so an offset of 11 leaves 89 of 100 pixels shared and an
    // offset of 10 leaves 90, which is already enough to skip. A redact mark does not count as
    // cover: at the same 90 % the region is still added.
    const Case cases[] = {
        {11, Kind::pixelate, 1}, // 89 % covered
        {10, Kind::pixelate, 0}, // 90 %
        {0, Kind::pixelate, 0},
        {11, Kind::redact, 1},
        {10, Kind::redact, 1},
    };
    for (const Case& c : cases) {
        auto state = makeState({mark(c.existing, Rect(0, 40, 100, 10))});
        changes.clear();
        EXPECT_EQ(state->addBlurRegions({Rect(c.regionX, 40, 100, 10)}, 0), c.added) << c.regionX;
        // One added region means one report and a skipped one means none, so the count of added
        // marks serves as the expected number of changes.
        EXPECT_EQ(changes.size(), size_t(c.added));
        EXPECT_EQ(state->document().items.size(), size_t(1 + c.added));
    }
}

TEST_F(EditorStateTest, BlurRegionsArePaddedClippedAndAddedAsOneStep)
{
    auto state = makeState();
    state->updateStyle([](AnnotationStyle& style) { style.obscureStyle = ObscureStyle::blur; });
    changes.clear();
    // Three calls that add nothing and stay silent: no regions, a region still outside the image
    // after padding by 4, and one only half a pixel high.
    EXPECT_EQ(state->addBlurRegions({}, 4), 0);
    EXPECT_EQ(state->addBlurRegions({Rect(300, 10, 20, 20)}, 4), 0);
    EXPECT_EQ(state->addBlurRegions({Rect(10, 10, 80, 0.5)}, 0), 0);
    EXPECT_TRUE(changes.empty());

    // The strip refused above is accepted now because padding is applied before the size is
    // checked. The third region repeats the second and is skipped, so marks added earlier in the
    // same call count as cover too.
    EXPECT_EQ(state->addBlurRegions({Rect(10, 10, 80, 0.5), Rect(190, 90, 20, 20), Rect(190, 90, 20, 20)}, 1), 2);
    const auto& items = state->document().items;
    ASSERT_EQ(items.size(), 2u);
    // Padding adds 1 on each side, so 80 × 0.5 becomes 82 × 2.5.
    EXPECT_EQ(items[0].rect(), Rect(9, 9, 82, 2.5));
    // The padded region spans x 189…211 and y 89…111; clipping at 200 and 100 leaves 11 × 11.
    EXPECT_EQ(items[1].rect(), Rect(189, 89, 11, 11));
    EXPECT_EQ(items[1].kind, Kind::pixelate);
    EXPECT_EQ(items[1].style.obscureStyle, ObscureStyle::blur);
    // One undo removes both marks, since a call makes a single step however many regions it adds.
    state->undo();
    EXPECT_TRUE(state->document().items.empty());
}

TEST_F(EditorStateTest, CounterNumbersAreStoredOnlyWhereTheRunWouldNotGiveThem)
{
    const Annotation first = mark(Kind::counter, Rect(10, 10, 0, 0));
    const Annotation second = mark(Kind::counter, Rect(40, 10, 0, 0));
    const Annotation third = mark(Kind::counter, Rect(70, 10, 0, 0));
    auto state = makeState({first, second, third});

    state->setSelection(first.id);
    // The first counter is number 1 by its place in the run, so storing 1 would add nothing. The
    // negative number below leaves no stored value either.
    state->setCounterNumber(1);
    EXPECT_FALSE(state->document().item(first.id)->counterValue);
    state->setCounterNumber(-4);
    EXPECT_FALSE(state->document().item(first.id)->counterValue);

    state->setSelection(second.id);
    changes.clear();
    state->setCounterNumber(5);
    EXPECT_EQ(changes, std::vector{Change::document});
    EXPECT_EQ(state->document().item(second.id)->counterValue, 5);
    // The third counter has no number of its own and continues from the one before it, so it
    // follows the stored 5 with 6.
    EXPECT_EQ(state->document().counterNumber(third.id), 6);
    // With a counter selected the number goes to that mark, and the number for the next new
    // counter is left alone.
    EXPECT_FALSE(state->nextCounterOverride());

    // 2 is what the run gives the second counter anyway, so the stored 5 is removed instead of
    // being replaced. That removal is an undoable step.
    state->setCounterNumber(2);
    EXPECT_FALSE(state->document().item(second.id)->counterValue);
    state->undo();
    EXPECT_EQ(state->document().item(second.id)->counterValue, 5);
}

TEST_F(EditorStateTest, TheNextCounterNumberIsOverriddenOnlyWhenItDiffers)
{
    auto state = makeState({mark(Kind::counter, Rect(10, 10, 0, 0)), mark(Kind::counter, Rect(40, 10, 0, 0)),
                            mark(Kind::counter, Rect(70, 10, 0, 0)), mark(Kind::rectangle, Rect(0, 0, 9, 9))});
    // The selected mark is a rectangle, so a number set now applies to the next counter to be
    // added. Three counters exist, which makes 4 the natural next number: 7 differs and is kept, 4
    // matches and clears it.
    state->setSelection(state->document().items[3].id);
    changes.clear();
    state->setCounterNumber(7);
    EXPECT_EQ(state->nextCounterOverride(), 7);
    state->setCounterNumber(4);
    EXPECT_FALSE(state->nextCounterOverride());
    EXPECT_EQ(changes, (std::vector{Change::style, Change::style}));
    // The override is reported as a style change and is not part of the document, so it leaves
    // nothing to save.
    EXPECT_FALSE(state->hasUnsavedChanges());

    auto empty = makeState();
    empty->setCounterNumber(0);
    EXPECT_FALSE(empty->nextCounterOverride());
}

TEST_F(EditorStateTest, StylePicksReachTheCurrentStyleAndTheSelectedMark)
{
    Annotation arrow = mark(Kind::arrow, Rect(10, 10, 50, 50));
    // A width other than the default of 5 lets the test see whether a colour pick also overwrites
    // the mark's width.
    arrow.style.lineWidth = 3;
    const Annotation redaction = mark(Kind::redact, Rect(60, 10, 50, 20));
    auto state = makeState({arrow, redaction});
    const QString widthKey = QString::fromLatin1(EditorPreferences::widthKey);

    // The width is already 5, so the edit changes nothing: no report is made and no key is
    // written.
    state->updateStyle([](AnnotationStyle& style) { style.lineWidth = 5; });
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(defaults.contains(widthKey));

    const AnnotationColor blue = *AnnotationColor::fromHex(QStringLiteral("#007AFF"));
    state->setSelection(redaction.id);
    changes.clear();
    state->updateStyle([&](AnnotationStyle& style) { style.color = blue; });
    EXPECT_EQ(changes, std::vector{Change::style});
    EXPECT_EQ(state->style().color, blue);
    EXPECT_EQ(defaults.string(QString::fromLatin1(EditorPreferences::colorKey)), QStringLiteral("#007AFF"));
    // A redact mark takes no colour from the pick. The current style and the stored preference
    // change, but the selected mark stays equal to the original.
    EXPECT_EQ(*state->document().item(redaction.id), redaction);
    EXPECT_FALSE(state->hasUnsavedChanges());

    const AnnotationColor green = *AnnotationColor::fromHex(QStringLiteral("#34C759"));
    state->setSelection(arrow.id);
    changes.clear();
    state->updateStyle([&](AnnotationStyle& style) { style.color = green; });
    EXPECT_EQ(changes, (std::vector{Change::style, Change::document}));
    EXPECT_EQ(state->document().item(arrow.id)->style.color, green);
    // Only the field that the pick changed reaches the mark. Copying the whole current style would
    // have set the width to 5.
    EXPECT_EQ(state->document().item(arrow.id)->style.lineWidth, 3);
    state->undo();
    EXPECT_EQ(state->document().item(arrow.id)->style.color, arrow.style.color);
    // Undo covers the document alone: the mark gets its old colour back while the current style
    // keeps the green.
    EXPECT_EQ(state->style().color, green);
}

TEST_F(EditorStateTest, AnObserverAddedWhileReportingHearsFromTheNextChange)
{
    auto state = makeState();
    int late = 0;
    bool added = false;
    state->addObserver([&](Change) {
        if (!added) {
            added = true;
            state->addObserver([&](Change) { ++late; });
        }
    });
    // This report makes the first observer add the second, which must not be called for the report
    // already under way. The call on the crop draft below serves just to cause the next report,
    // the first one the late observer hears.
    state->setTextBoxes(std::vector<Rect>{});
    EXPECT_EQ(late, 0);
    state->updateCropDraft(std::nullopt);
    EXPECT_EQ(late, 1);
}

} // namespace
