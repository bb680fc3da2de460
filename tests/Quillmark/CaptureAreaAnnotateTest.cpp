// ctest-labels: x11
#include "AnnotateEditor/AnnotateWindow.h"
#include "AnnotateEditor/AnnotateWindowController.h"
#include "AnnotateEditor/CanvasView.h"
#include "AnnotateEditor/EditorState.h"
#include "CaptureHistory/CaptureHistoryStore.h"
#include "Platform/Defaults.h"
#include "Quillmark/Capture/CaptureCoordinator.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Capture/RememberedAreas.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "support/ScriptedOverlay.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// The road from the "capture-area-annotate" command to an edited file: the selected area is
// captured, opens in the editor, is drawn on and written back by Done.
TEST(CaptureAreaAnnotateTest, SelectedAreaOpensInTheEditorAndDoneWritesItBack)
{
    auto& defaults = platform::Defaults::standard();
    // The defaults outlive a single test, so an area or a tool left there by another one would
    // change where this one starts.
    defaults.remove(QString::fromLatin1(RememberedAreas::lastAreaKey));
    defaults.remove(QStringLiteral("markupLastToolIndex"));
    SettingsStore settings(defaults);
    settings.reset();
    CaptureHistoryStore history;
    CaptureCoordinator coordinator(settings, history);
    // Hooks itself into the coordinator's services, so it has to exist before the command is
    // performed.
    ScriptedOverlay overlay(coordinator.services());
    coordinator.services().playSound = [](Sounds::Event) {};
    coordinator.services().toast = [](const QString&, const QString&) {};

    overlay.answer(SelectionOutcome::area(Rect(40, 40, 320, 200)));
    coordinator.perform(AppCommand::captureAreaAnnotate);
    // The command can return while the capture is still running; history and editor are looked at
    // only once the coordinator is idle.
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isBusy(); }));
    ASSERT_EQ(history.allMedia().size(), 1);
    ASSERT_EQ(AnnotateWindowController::live().size(), 1);
    AnnotateWindowController& editor = *AnnotateWindowController::live().front();
    EXPECT_EQ(editor.imageURL(), history.allMedia().front().url);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.window()));
    // The area is in points and the picture in pixels: at a scale of 2 the 320 by 200 area gives a
    // picture of 640 by 400.
    const double scale = editor.state().document().pointScale;
    EXPECT_EQ(editor.state().document().baseImage.size(), QSize(320, 200) * scale);

    editor.state().setTool(EditorTool::rectangle);
    CanvasView* canvas = editor.canvas();
    const double m = canvas->magnification();
    // Turns a place on the picture into one on the widget. At a magnification of 0.5 the point
    // (120, 90) lies at (60, 45), so the drag draws the same rectangle whatever the zoom.
    const auto at = [&](double x, double y) { return QPoint(int(x * m), int(y * m)); };
    QTest::mousePress(canvas, Qt::LeftButton, {}, at(20, 20));
    // A point on the way comes before the last one, so the canvas sees a drag under way and not a
    // single jump.
    QTest::mouseMove(canvas, at(60, 50));
    QTest::mouseMove(canvas, at(120, 90));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, at(120, 90));
    ASSERT_EQ(editor.state().document().items.size(), 1);
    EXPECT_TRUE(editor.window()->isWindowModified());

    // Copied before Return is pressed: Done closes the editor, and the reference to it can't be
    // used after that.
    const QString file = editor.imageURL().toLocalFile();
    QFile original(file);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The bytes have to be read before Done, because the editor writes over this same file.
    const QByteArray before = original.readAll();
    original.close();
    QTest::keyClick(canvas, Qt::Key_Return);
    // The picture is written off the main thread; the editor closes once it is.
    EXPECT_TRUE(waitUntil([] { return AnnotateWindowController::live().empty(); }));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Compares raw bytes, which is enough to show that the file was written again with the drawing
    // in it.
    EXPECT_NE(written.readAll(), before);
    EXPECT_EQ(history.allMedia().size(), 1) << "writing over the capture adds nothing to the history";
}

} // namespace
