// ctest-labels: gui
#include "AnnotateEditor/CanvasView.h"

#include "AnnotateEditor/AnnotateOptions.h"
#include "AnnotateEditor/AnnotationRenderer.h"
#include "Platform/Defaults.h"
#include "support/AnnotationFixtures.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace pelmot;
using Kind = Annotation::Kind;

namespace {

// Keeps each callback as a word in the order it came, so that a test can check both which calls
// were made and their sequence with one comparison of lists.
struct DelegateCalls : CanvasViewDelegate {
    QStringList calls;
    void canvasDone() override { calls << QStringLiteral("done"); }
    void canvasAddImage() override { calls << QStringLiteral("image"); }
    void canvasToggleCrop() override { calls << QStringLiteral("crop"); }
    void canvasShowBackground() override { calls << QStringLiteral("background"); }
};

// A canvas over a 400 × 300 picture at magnification 1, the state refreshing it as the window
// would; `undoSteps` counts what one undo after another takes back.
class CanvasViewTest : public ::testing::Test {
protected:
    void SetUp() override { make(1); }

    // Builds a new document, state and canvas, and may be called again within a test to start
    // over: the loops over cases do so to get an empty undo history, others to get another point
    // scale or their own detectors. Pointers taken from the previous canvas, such as its text
    // view, must not be used afterwards.
    void make(double pointScale, EditorDetectors detectors = EditorDetectors::standard())
    {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        // The standard defaults are shared by the tests of a process, so a value left under this
        // key by one test could reach the next. It has to go before the preferences are made from
        // the defaults on the next line.
        defaults.remove(QStringLiteral("markupLastToolIndex"));
        state = std::make_shared<EditorState>(AnnotationDocument(image, pointScale), EditorPreferences(defaults));
        canvas = std::make_unique<CanvasView>(state, std::move(detectors));
        canvas->setDelegate(&delegate);
        // Registered once the canvas exists, since a change reported earlier would find a null
        // pointer. The lambda captures the fixture and looks the canvas up at each call.
        state->addObserver([this](EditorState::Change) { canvas->refresh(); });
        canvas->show();
        canvas->setFocus();
    }

    // Sends a press, a move to the midpoint, a move to the end and a release, all with the same
    // modifiers. With equal points it amounts to a click: the moves are still sent but cover no
    // distance. From (50, 50) to (150, 120) the midpoint is (100, 85).
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mousePress(canvas.get(), Qt::LeftButton, modifiers, from);
        move((from + to) / 2, modifiers);
        move(to, modifiers);
        QTest::mouseRelease(canvas.get(), Qt::LeftButton, modifiers, to);
    }

    // Starts a text mark and types "Hi there", a line break and "two" into it, leaving it open.
    void typeTwoLines()
    {
        // Shift with Return breaks the line here, because Return alone closes the field. If the
        // click opens no field this gives up quietly, so a caller has to assert that there is a
        // text view before using it.
        state->setTool(EditorTool::text);
        QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, QPoint(100, 100));
        if (!canvas->textView())
            return;
        QTest::keyClicks(canvas->textView(), QStringLiteral("Hi there"));
        QTest::keyClick(canvas->textView(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(canvas->textView(), QStringLiteral("two"));
    }

    // Moves with the button held; the test library's own moves carry no modifier keys.
    void move(QPoint to, Qt::KeyboardModifiers modifiers)
    {
        // A move event names no button as its cause; the held left button goes into the set of
        // pressed buttons instead, which is how Qt tells a drag from hovering.
        QMouseEvent event(QEvent::MouseMove, QPointF(to), QPointF(canvas->mapToGlobal(to)), Qt::NoButton,
                          Qt::LeftButton, modifiers);
        // Sent rather than posted, so the canvas has dealt with the move by the time this returns,
        // and the event may live on the stack.
        QApplication::sendEvent(canvas.get(), &event);
    }

    const std::vector<Annotation>& items() const { return state->document().items; }

    // Undoes until the snapshot no longer changes, and leaves the document in that earliest state,
    // which some tests rely on to go on with an empty document. With two steps the first two undos
    // change the snapshot and count, the third changes nothing and ends the loop, giving 2. The
    // limit of 20 keeps a history that keeps changing from looping forever.
    int undoSteps()
    {
        int steps = 0;
        for (auto before = state->snapshot(); steps < 20; ++steps) {
            state->undo();
            if (state->snapshot() == before)
                break;
            before = state->snapshot();
        }
        return steps;
    }

    platform::Defaults& defaults = platform::Defaults::standard();
    // Declared before the canvas, which holds a pointer to it: members are destroyed in reverse
    // order, so the delegate outlives the canvas.
    DelegateCalls delegate;
    std::shared_ptr<EditorState> state;
    std::unique_ptr<CanvasView> canvas;
};

TEST_F(CanvasViewTest, EveryToolMakesOneMarkAndOneStepFromADragAndNothingFromAClick)
{
    const struct {
        EditorTool tool;
        Kind kind;
        // Whether a press and release at one point leave a mark, and so whether the second drag
        // below adds a mark and an undo step.
        bool clickPlaces;
    } cases[] = {
        {EditorTool::rectangle, Kind::rectangle, false}, {EditorTool::filledRectangle, Kind::filledRectangle, false},
        {EditorTool::ellipse, Kind::ellipse, false},     {EditorTool::line, Kind::line, false},
        {EditorTool::arrow, Kind::arrow, false},         {EditorTool::pixelate, Kind::pixelate, false},
        {EditorTool::spotlight, Kind::spotlight, false},
        {EditorTool::highlighter, Kind::highlighter, false}, {EditorTool::redact, Kind::redact, false},
        // A counter is placed where it is clicked, the drag only adding its pointer; a pencil keeps
        // even a dot.
        {EditorTool::counter, Kind::counter, true}, {EditorTool::pencil, Kind::pencil, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Annotation::rawValue(c.kind).toStdString());
        make(1);
        state->setTool(c.tool);
        drag(QPoint(50, 50), QPoint(150, 120));
        ASSERT_EQ(items().size(), 1);
        EXPECT_EQ(items()[0].kind, c.kind);
        // A drag of no length, away from the first mark so that it cannot count as a press on it.
        drag(QPoint(300, 200), QPoint(300, 200));
        EXPECT_EQ(items().size(), c.clickPlaces ? 2 : 1);
        EXPECT_EQ(undoSteps(), c.clickPlaces ? 2 : 1);
        // Holds because counting the steps has just undone them all: each mark must be gone after
        // as many undos as there were marks.
        EXPECT_TRUE(items().empty());
    }
}

TEST_F(CanvasViewTest, ModifiersSnapLinesSquareBoxesAndTurnArrows)
{
    state->setTool(EditorTool::line);
    // The drag is 100 across and 40 down, about 21.8° and 107.7 long. The end turns to the
    // horizontal and keeps that length, so x becomes 100 + 107.7 and y stays at 100.
    drag(QPoint(100, 100), QPoint(200, 140), Qt::ShiftModifier);
    ASSERT_EQ(items().size(), 1);
    EXPECT_NEAR(items()[0].end.x, 207.7, 0.05);
    EXPECT_NEAR(items()[0].end.y, 100, 1e-9);

    state->setTool(EditorTool::rectangle);
    // The drag is 20 across and 6 up. The longer side sets both, and the direction of each is
    // kept, so the end lies 20 above the start, at y = 90.
    drag(QPoint(110, 110), QPoint(130, 104), Qt::ShiftModifier);
    ASSERT_EQ(items().size(), 2);
    EXPECT_EQ(items()[1].end, (Point{130, 90}));

    // Clears the stored setting for arrows, so that the Alt key alone decides the direction here.
    defaults.remove(QString::fromLatin1(AnnotateOptions::inverseArrowKey));
    state->setTool(EditorTool::arrow);
    drag(QPoint(20, 20), QPoint(80, 20), Qt::AltModifier);
    ASSERT_EQ(items().size(), 3);
    EXPECT_EQ(items()[2].end, (Point{20, 20})) << "Option points the arrow back at the press";
}

TEST_F(CanvasViewTest, PressOnAMarkMovesItAndAHandleResizesTheSelection)
{
    state->add(Annotation::make(Kind::rectangle, Rect(50, 50, 100, 60), AnnotationStyle{}), false);
    state->add(Annotation::make(Kind::ellipse, Rect(250, 50, 80, 80), AnnotationStyle{}), false);
    state->setTool(EditorTool::rectangle);
    // The rectangle tool takes a rectangle but draws over an ellipse.
    drag(QPoint(50, 80), QPoint(70, 100));
    // The press was on the rectangle's left edge, and the drag by (20, 20) shifts its origin from
    // 50 to 70 both ways without touching its size.
    EXPECT_EQ(items()[0].rect(), Rect(70, 70, 100, 60));
    EXPECT_EQ(state->selection(), items()[0].id);
    // Pressed in the middle of the ellipse: a third mark appears and the ellipse keeps its place.
    drag(QPoint(290, 90), QPoint(320, 120));
    EXPECT_EQ(items().size(), 3);
    EXPECT_EQ(items()[1].rect(), Rect(250, 50, 80, 80));

    // Handles belong to the selected mark, and the drag before this one made another mark. The
    // rectangle now ends at (170, 130), so the next drag takes that corner and moves it by 30 both
    // ways, turning 100 × 60 into 130 × 90.
    state->setSelection(items()[0].id);
    drag(QPoint(170, 130), QPoint(200, 160));
    EXPECT_EQ(items()[0].rect(), Rect(70, 70, 130, 90));
}

TEST_F(CanvasViewTest, TypedTextIsOneMarkAndOneStepAndBlankTextLeavesNothing)
{
    typeTwoLines();
    ASSERT_TRUE(canvas->textView());
    QTest::keyClick(canvas->textView(), Qt::Key_Return);
    EXPECT_FALSE(canvas->textView());
    ASSERT_EQ(items().size(), 1);
    EXPECT_EQ(items()[0].kind, Kind::text);
    EXPECT_EQ(items()[0].text, QStringLiteral("Hi there\ntwo"));
    // Placing the mark, typing both lines and closing the field are taken back together. This also
    // empties the document for the second half of the test.
    EXPECT_EQ(undoSteps(), 1);

    QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, QPoint(200, 200));
    ASSERT_TRUE(canvas->textView());
    // Spaces alone count as blank: closing the field must remove the mark made for it, clear the
    // selection and leave no step that would undo nothing visible.
    QTest::keyClicks(canvas->textView(), QStringLiteral("  "));
    QTest::keyClick(canvas->textView(), Qt::Key_Escape);
    EXPECT_TRUE(items().empty());
    EXPECT_FALSE(state->selection());
    EXPECT_EQ(undoSteps(), 0);
}

TEST_F(CanvasViewTest, UndoWhileTypingTakesBackTheTypingAndStopsAtTheOpenedText)
{
    state->add(Annotation::make(Kind::text, Rect(100, 100, 0, 0), AnnotationStyle{}), true);
    // The text is put into the mark before the field opens, so "Hi" is what the field starts from
    // and not something typed that its undo could take back.
    state->edit([](AnnotationDocument& document) { document.items[0].text = QStringLiteral("Hi"); });
    state->setTool(EditorTool::select);
    canvas->beginTextEditing(items()[0].id, false);
    ASSERT_TRUE(canvas->textView());
    // Puts the caret behind "Hi" so that the typed words follow it, wherever the caret stood on
    // opening.
    QTest::keyClick(canvas->textView(), Qt::Key_End);
    QTest::keyClicks(canvas->textView(), QStringLiteral(" there"));
    ASSERT_EQ(items()[0].text, QStringLiteral("Hi there"));

    // How many undo commands the typed letters are grouped into is up to the text document, so
    // this goes on until none is left, with a limit in case that never happens.
    for (int i = 0; i < 20 && canvas->textView()->document()->isUndoAvailable(); ++i)
        canvas->textView()->undo();
    EXPECT_EQ(canvas->textView()->toPlainText(), QStringLiteral("Hi"));
    EXPECT_EQ(items()[0].text, QStringLiteral("Hi"));
    EXPECT_FALSE(canvas->textView()->document()->isUndoAvailable()) << "hiding the glyphs is no step of its own";
    // One redo may bring back a part of the typing or all of it, so the check is just that the
    // mark's text follows the field away from "Hi".
    canvas->textView()->redo();
    EXPECT_NE(items()[0].text, QStringLiteral("Hi"));
}

TEST_F(CanvasViewTest, RectangleHighlighterSnapsToTheLinesItCrossesUnlessAltIsHeld)
{
    // Two lines of text, at y from 20 to 36 and from 40 to 56. The drag below runs from y = 25 to
    // 50 and so reaches into both without covering either.
    state->setTextBoxes(std::vector<Rect>{Rect(20, 20, 200, 16), Rect(20, 40, 200, 16)});
    state->setTool(EditorTool::highlighter);
    state->updateStyle([](AnnotationStyle& style) { style.highlighterShape = HighlighterShape::rectangle; });
    drag(QPoint(50, 25), QPoint(150, 50));
    ASSERT_EQ(items().size(), 2u) << "one mark per line in place of the drawn box";
    // Across, the mark takes the drag's extent, 50 to 150; down, it takes the line's, 20 to 36.
    // Both are widened by 1.5 on each side, giving 48.5, 18.5, 103 and 19.
    EXPECT_EQ(items()[0].rect(), Rect(48.5, 18.5, 103, 19));
    EXPECT_EQ(items()[1].rect(), Rect(48.5, 38.5, 103, 19));
    EXPECT_EQ(items()[0].kind, Kind::highlighter);
    // Two marks from one drag are one step. Undoing it also clears them, which is why the next
    // drag is expected to leave a single mark.
    EXPECT_EQ(undoSteps(), 1);

    drag(QPoint(50, 25), QPoint(150, 50), Qt::AltModifier);
    ASSERT_EQ(items().size(), 1u);
    EXPECT_EQ(items()[0].rect(), Rect(50, 25, 100, 25)) << "Alt keeps the box as drawn";
}

TEST_F(CanvasViewTest, TextFieldFollowsTheZoom)
{
    state->setTool(EditorTool::text);
    QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_TRUE(canvas->textView());
    const QRect atOne = canvas->textView()->geometry();
    const double fontAtOne = canvas->textView()->font().pixelSize();
    canvas->setMagnification(2);
    // Widget geometry is in whole pixels, so doubling may be off by a pixel in the position and by
    // one at each edge in the width.
    EXPECT_NEAR(canvas->textView()->geometry().x(), 2 * atOne.x(), 1);
    EXPECT_NEAR(canvas->textView()->geometry().width(), 2 * atOne.width(), 2);
    EXPECT_NEAR(canvas->textView()->font().pixelSize(), 2 * fontAtOne, 1);
}

// Where the caret stands in canvas units.
QRectF caretOnCanvas(const CanvasView& canvas)
{
    // The caret's rectangle is relative to the field's viewport. It is mapped to the canvas widget
    // first and divided by the magnification after that, as the mapping works in widget pixels.
    // The field has to be open.
    const InlineTextView* field = canvas.textView();
    const QRectF caret = field->caretRect();
    const QPointF at = field->viewport()->mapTo(&canvas, caret.topLeft()) / canvas.magnification();
    return {at, caret.size() / canvas.magnification()};
}

// The rightmost column of `image` holding a pixel unlike `background`, within `rows`.
int inkRight(const QImage& image, QRgb background, int top, int bottom)
{
    // Returns the right border of the column found, one more than its index, to compare with a
    // caret standing after the last letter; 0 when the rows hold nothing but background. Pixels
    // must match exactly to count as background, so the faint edge of a smoothed letter is ink.
    // Rows outside the image are skipped.
    for (int x = image.width() - 1; x >= 0; --x) {
        for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y) {
            if (image.pixel(x, y) != background)
                return x + 1;
        }
    }
    return 0;
}

// The field over a text mark stands where its rendered letters do: typed letters, the caret and
// the selection line up with what will be saved, whatever the zoom.
TEST_F(CanvasViewTest, CaretStandsWhereTheRenderedTextEnds)
{
    for (const double magnification : {1.0, 1.5}) {
        SCOPED_TRACE(magnification);
        make(1);
        // Set before the click, whose position is given in canvas units and scaled: (60, 80)
        // becomes the widget's (90, 120) at 1.5.
        canvas->setMagnification(magnification);
        state->updateStyle([](AnnotationStyle& style) {
            style.textStyle = TextStyle::plain;
            style.color = AnnotationColor::blackColor();
        });
        state->setTool(EditorTool::text);
        QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, (QPointF(60, 80) * magnification).toPoint());
        ASSERT_TRUE(canvas->textView());
        // Its last stroke reaches as far as the letters' advance.
        QTest::keyClicks(canvas->textView(), QStringLiteral("Hello_"));
        ASSERT_EQ(items()[0].text, QStringLiteral("Hello_"));

        const QRectF caret = caretOnCanvas(*canvas);
        // The whole document is rendered independently of the canvas's zoom, so the same column is
        // expected at both magnifications. The opaque format lets its pixels be compared with
        // plain white.
        const QImage rendered = AnnotationRenderer::render(state->document()).convertToFormat(QImage::Format_RGB32);
        const int end = inkRight(rendered, qRgb(255, 255, 255), int(caret.top()), int(std::ceil(caret.bottom())));
        EXPECT_NEAR(caret.left(), end, 1);
    }
}

// The caret is drawn in a colour of the mark's own: the letters' colour, with its alpha, or a
// label's black or white letters; never the inverse of what lies under it.
TEST_F(CanvasViewTest, CaretTakesItsColourFromTheMark)
{
    const int flashTime = QApplication::cursorFlashTime();
    // Stops the caret from blinking, as a grab taken while it is hidden would show the bare
    // picture. The setting belongs to the whole application, so the old value is put back at the
    // end.
    QApplication::setCursorFlashTime(0);
    // Half opaque over white, each channel is half its own value plus 0.5: 0.2, 0.8 and 0.3 become
    // 0.6, 0.9 and 0.65, the colour expected in the last case.
    const auto translucentGreen = AnnotationColor{0.2, 0.8, 0.3, 0.5};
    const struct {
        TextStyle textStyle;
        AnnotationColor color;
        // The colour as it appears on screen, after blending with what lies under the caret.
        QColor caret;
    } cases[] = {
        {TextStyle::label, AnnotationColor::whiteColor(), Qt::black},
        {TextStyle::label, AnnotationColor{1, 0.84, 0.04, 1}, Qt::black},
        {TextStyle::label, AnnotationColor{0.05, 0.15, 0.45, 1}, Qt::white},
        {TextStyle::outline, AnnotationColor::redColor(), AnnotationColor::redColor().qColor()},
        // Over the white picture.
        {TextStyle::plain, translucentGreen, QColor::fromRgbF(0.6f, 0.9f, 0.65f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caret.name().toStdString());
        make(1);
        // A text field draws its caret while it has the focus in an active window, so the window
        // has to be active before the typing and the grab.
        canvas->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(canvas.get()));
        state->updateStyle([&](AnnotationStyle& style) {
            style.textStyle = c.textStyle;
            style.color = c.color;
        });
        state->setTool(EditorTool::text);
        QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, QPoint(60, 80));
        ASSERT_TRUE(canvas->textView());
        QTest::keyClicks(canvas->textView(), QStringLiteral("Hi"));
        // Before the first letter, where nothing of the letters lies under the caret.
        QTest::keyClick(canvas->textView(), Qt::Key_Home);
        const QRectF caret = caretOnCanvas(*canvas);
        // The caret is a pixel wide and whole pixels of it show.
        const QPoint middle(int(std::floor(caret.center().x())), int(caret.center().y()));
        // The grab takes in the text field as a child of the canvas, caret included. At
        // magnification 1 the caret's place in canvas units needs no scaling to find the pixel.
        const QColor shown = canvas->grab().toImage().pixelColor(middle);
        EXPECT_NEAR(shown.red(), c.caret.red(), 2);
        EXPECT_NEAR(shown.green(), c.caret.green(), 2);
        EXPECT_NEAR(shown.blue(), c.caret.blue(), 2);
    }
    QApplication::setCursorFlashTime(flashTime);
}

// What is copied while typing pastes as the words typed, wherever it is pasted.
TEST_F(CanvasViewTest, TextCopiedWhileTypingIsPlainText)
{
    typeTwoLines();
    ASSERT_TRUE(canvas->textView());
    canvas->textView()->selectAll();
    canvas->textView()->copy();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->text(), QStringLiteral("Hi there\ntwo"));
    // A rich text field would normally offer its selection as HTML too, and a program that prefers
    // HTML would then paste the field's formatting along with the words.
    EXPECT_FALSE(copied->hasHtml()) << copied->html().toStdString();
}

// The canvas keeps pictures between frames; after each change what it shows is the document as
// it is now, drawn whole.
TEST_F(CanvasViewTest, RepaintsShowUndoRedoAndZoom)
{
    // Gives the largest difference between what the widget shows and the document drawn straight
    // by the renderer at the same magnification. The new cache on each call matters: a shared one
    // could hold the same outdated picture as the canvas and hide the error.
    const auto shownAsDrawn = [&] {
        const QImage shown = canvas->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage drawn(shown.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        painter.scale(canvas->magnification(), canvas->magnification());
        RenderCache cache;
        AnnotationRenderer::draw(state->document(), painter, cache);
        painter.end();
        return test::largestDifference(shown, drawn);
    };
    state->setTool(EditorTool::filledRectangle);
    drag(QPoint(50, 50), QPoint(150, 120));
    // The canvas marks a selection on screen, while the renderer draws the document alone, so
    // anything selected would count as a difference.
    state->setSelection(std::nullopt);
    EXPECT_LE(shownAsDrawn(), 2);
    state->undo();
    EXPECT_LE(shownAsDrawn(), 2) << "undone";
    state->redo();
    state->setSelection(std::nullopt);
    EXPECT_LE(shownAsDrawn(), 2) << "redone";
    canvas->setMagnification(0.5);
    // The first frame at a new zoom may show the kept picture scaled; the exact one follows as soon
    // as another thread has made it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownAsDrawn() <= 2; })) << "zoomed";
}

TEST_F(CanvasViewTest, KeysSwitchToolsNudgeDeleteAndLeaveCrop)
{
    // At point scale 2 one point is two image pixels, which doubles the nudges: Shift with an
    // arrow key moves 10 points, from 10 to 30, and an arrow key alone moves 1 point, from 10 to
    // 8.
    make(2);
    QTest::keyClick(canvas.get(), Qt::Key_R, Qt::ShiftModifier);
    EXPECT_EQ(state->tool(), EditorTool::rectangle);
    QTest::keyClick(canvas.get(), Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(state->tool(), EditorTool::rectangle) << "Option-letters are not tool keys";

    state->add(Annotation::make(Kind::rectangle, Rect(10, 10, 20, 20), AnnotationStyle{}), true);
    QTest::keyClick(canvas.get(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(items()[0].start.x, 30);
    QTest::keyClick(canvas.get(), Qt::Key_Up);
    EXPECT_EQ(items()[0].start.y, 8);
    QTest::keyClick(canvas.get(), Qt::Key_Delete);
    EXPECT_TRUE(items().empty());

    // Keys the canvas hands on to its delegate. Return does so here because neither a text field
    // nor a crop is open; in those it closes the field or applies the crop.
    for (Qt::Key key : {Qt::Key_C, Qt::Key_B, Qt::Key_I, Qt::Key_Return})
        QTest::keyClick(canvas.get(), key);
    EXPECT_EQ(delegate.calls, (QStringList{"crop", "background", "image", "done"}));

    state->beginCrop();
    QTest::keyClick(canvas.get(), Qt::Key_V);
    EXPECT_EQ(state->tool(), EditorTool::rectangle) << "letters do nothing in crop mode";
    // Escape drops the draft without writing a crop into the document.
    QTest::keyClick(canvas.get(), Qt::Key_Escape);
    EXPECT_FALSE(state->cropDraft());
    EXPECT_FALSE(state->document().cropRect);
}

TEST_F(CanvasViewTest, CropDraftIsDraggedWithinTheImageAndReturnAppliesIt)
{
    state->beginCrop();
    // A drag from outside the draft (here, from its corner handle) draws a new one.
    drag(QPoint(399, 299), QPoint(200, 150));
    // The draft's bottom right corner follows the pointer to (200, 150) while the opposite corner
    // stays at the origin.
    EXPECT_EQ(*state->cropDraft(), Rect(0, 0, 200, 150));
    // Pressed in the middle of the draft and pulled 300 to the right. A draft 200 wide in an image
    // 400 wide can start at 200 at most, so it stops there with its size unchanged.
    drag(QPoint(100, 75), QPoint(400, 75));
    EXPECT_EQ(*state->cropDraft(), Rect(200, 0, 200, 150)) << "moving stops at the image's edge";
    QTest::keyClick(canvas.get(), Qt::Key_Return);
    EXPECT_FALSE(state->cropDraft());
    EXPECT_EQ(state->document().cropRect, Rect(200, 0, 200, 150));
    // Dragging the draft twice adds no steps; applying it is the one that can be undone.
    EXPECT_EQ(undoSteps(), 1);
}

TEST_F(CanvasViewTest, RedactionFollowsRecognizedLinesOrTheDraggedBox)
{
    EditorDetectors detectors = EditorDetectors::standard();
    // Stands in for the standard detector so that the outcome depends on the given lines alone: it
    // returns each line the drag touches, whole.
    detectors.redactions = [](const Rect& drag, const std::vector<Rect>& lines, double) {
        std::vector<Rect> hit;
        for (const Rect& line : lines) {
            // A click makes a box without width or height. Growing it by 1 on each side gives it
            // an area that can intersect a line.
            if (line.intersects(drag.insetBy(-1, -1)))
                hit.push_back(line);
        }
        return hit;
    };
    make(2, detectors);
    state->setTextBoxes(std::vector<Rect>{Rect(20, 20, 200, 16)});
    state->setTool(EditorTool::redact);
    QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, QPoint(50, 25));
    ASSERT_EQ(items().size(), 1);
    // The mark takes the line's rectangle, not the clicked point.
    EXPECT_EQ(items()[0].rect(), Rect(20, 20, 200, 16));
    QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, QPoint(300, 250));
    EXPECT_EQ(items().size(), 1) << "a click on no text adds nothing";
    // No line lies here either, but this time there is a box to fall back on, so it is redacted as
    // drawn, 20 × 20.
    drag(QPoint(300, 200), QPoint(320, 220));
    ASSERT_EQ(items().size(), 2);
    EXPECT_EQ(items()[1].rect(), Rect(300, 200, 20, 20));
}

} // namespace
