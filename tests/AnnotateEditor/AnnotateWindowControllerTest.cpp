// ctest-labels: x11
#include "AnnotateEditor/AnnotateWindowController.h"

#include "AnnotateEditor/AnnotateWindow.h"
#include "AnnotateEditor/BackgroundPanelModel.h"
#include "AnnotateEditor/DragPill.h"
#include "AnnotateEditor/EditorState.h"
#include "AnnotateEditor/ExportFolders.h"
#include "AnnotateEditor/ImageFileIO.h"
#include "AnnotateEditor/ToastView.h"
#include "CaptureKit/CaptureSettings.h"
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Platform/PrivateFolders.h"
#include "support/DrawnFace.h"
#include "support/KeyboardTesting.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QInputDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using namespace pelmot;
using namespace pelmot::test;
using pelmot::test::drawFace;
using Kind = Annotation::Kind;

namespace {

// A picture with a stated resolution, so that its point scale is known: 144 dpi is 2 pixels per
// point.
QString writePicture(const QString& path, QSize size, double dpi = 72, const char* format = "PNG")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    // The image keeps its resolution as whole dots per metre, and an inch is 0.0254 m: 72 dpi
    // becomes 2835 and 144 dpi becomes 5669, so a value read back is very slightly off the one
    // asked for.
    image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    // EXPECT rather than ASSERT, since a function that returns a value cannot use the latter: a
    // failed write is recorded and the path is returned all the same.
    EXPECT_TRUE(image.save(path, format));
    return path;
}

// A file that is missing or cannot be opened gives an empty array, so a before-and-after
// comparison sees a vanished file as a changed one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Annotation mark(Kind kind, Rect rect)
{
    AnnotationStyle style;
    style.lineWidth = 4;
    return Annotation::make(kind, rect, style);
}

// Opens real editor windows on pictures in a temporary folder and collects what they report. The
// controller's environment is shared by the whole process, so SetUp puts every part of it back
// before a test changes some; a test that replaces a detector or the menus has to do so before it
// opens the editor. TearDown closes whatever is still open, because the callbacks given to the
// editors point into this fixture.
class AnnotateWindowControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These settings are process-wide too, so a value left by an earlier test would reach this
        // one. English is set because the tests compare toast texts letter by letter.
        platform::Defaults::standard().remove(QStringLiteral("markupLastToolIndex"));
        platform::Defaults::standard().set(QStringLiteral("appLanguage"), QStringLiteral("en"));
        AnnotateWindowController::environment().detectors = EditorDetectors::standard();
        AnnotateWindowController::environment().attachMenus = [](QWidget*) {};
        // Records the file instead of starting a desktop program. It captures this fixture, and
        // the next SetUp replaces it.
        AnnotateWindowController::environment().openWithDesktop = [this](const QString& file) { shared << file; };
        // A minute is far longer than a test looks at an exported file; the drag test shortens it
        // when it wants to see the removal.
        AnnotateWindowController::environment().exportLifetime = std::chrono::milliseconds(60'000);
        picture = writePicture(folder.filePath(QStringLiteral("shot.png")), QSize(400, 300));
    }

    void TearDown() override
    {
        // Walks a copy of the list, since closing a window takes its controller out of live() and
        // would upset a loop over the list itself. closeNow asks nothing about unsaved changes, so
        // no prompt holds up the end of a test.
        for (AnnotateWindowController* editor : std::vector(AnnotateWindowController::live()))
            editor->window()->closeNow();
        // A save that is still running keeps its controller alive after the window has closed, and
        // its end calls back into this fixture, so the fixture must not go before the list is
        // empty.
        waitUntil([] { return AnnotateWindowController::live().empty(); });
    }

    // Opens an editor whose saves and pins land in the lists below. Returns null for a file that
    // cannot be opened; otherwise it waits until the window is on screen, so that sizes, focus and
    // mouse events are real.
    AnnotateWindowController* open(const QString& path)
    {
        AnnotateActions actions{
            .onSaved = [this](const QUrl& url) { saved << url; },
            .onPin = [this](const QImage& image) { pinned << image; },
        };
        AnnotateWindowController* editor = AnnotateWindowController::open(QUrl::fromLocalFile(path), actions);
        if (editor)
            QTest::qWaitForWindowExposed(editor->window());
        return editor;
    }

    // Holds shot.png and what a test adds. Some tests list the whole folder to show that no
    // temporary file is left, so another file written by SetUp would break their counts.
    QTemporaryDir folder;
    QString picture;
    // The files written, in the order in which their saves ended.
    QList<QUrl> saved;
    QList<QImage> pinned;
    // Filled by openWithDesktop from the environment, not by the actions handed to the editor.
    QStringList shared;
};

TEST_F(AnnotateWindowControllerTest, SameFileReturnsSameWindowAndUnreadableFileOpensNone)
{
    AnnotateWindowController* first = open(picture);
    ASSERT_TRUE(first);
    QDir(folder.path()).mkdir(QStringLiteral("sub"));
    // The same file by another spelling. The sub folder has to exist, or the file system could not
    // follow the path through it and back.
    const QString roundabout = folder.path() + QStringLiteral("/sub/../shot.png");
    EXPECT_EQ(AnnotateWindowController::open(QUrl::fromLocalFile(roundabout), {}), first);
    EXPECT_EQ(AnnotateWindowController::live().size(), 1);

    // A picture's extension on plain text, so the refusal comes from reading the contents and not
    // from the name.
    const QString text = folder.filePath(QStringLiteral("notes.png"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    // The failure is told in a modal alert, which is answered as soon as it shows.
    QString told;
    // Queued before the call to open, because that call does not return until the alert is
    // answered: the timer fires in the alert's own event loop.
    QTimer::singleShot(0, [&] {
        waitUntil([] { return QApplication::activeModalWidget() != nullptr; });
        if (auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            told = alert->text();
            alert->accept();
        }
    });
    EXPECT_EQ(AnnotateWindowController::open(QUrl::fromLocalFile(text), {}), nullptr);
    EXPECT_TRUE(told.contains(QStringLiteral("notes.png"))) << told.toStdString();
    EXPECT_EQ(AnnotateWindowController::live().size(), 1);
}

TEST_F(AnnotateWindowControllerTest, ItsFileDialogsStartInTheUsersFolders)
{
    const QString saveFolder = isolatedPath(QStringLiteral("Saved pictures"));
    QDir().mkpath(saveFolder);
    // Stored before any editor opens, as this is the folder the dialogs are expected to take their
    // start from.
    CaptureSettings(QUrl::fromLocalFile(saveFolder)).save(platform::Defaults::standard());
    // A capture that still lies in the application's own data folder gives no useful place to
    // start from, so its Save As begins in the configured folder, whereas the user's own picture
    // is offered the folder it is in.
    const QString media = platform::applicationDataPath() + QStringLiteral("/media");
    QDir().mkpath(media);
    const QString capture = writePicture(media + QStringLiteral("/capture.png"), QSize(400, 300));
    // The command is kept as a pointer to a member function, so that one loop runs all the cases.
    const struct {
        const char* name;
        QString file;
        void (AnnotateWindowController::*command)();
        QString start;
    } cases[] = {
        {"Save As of a capture in the private media folder", capture, &AnnotateWindowController::saveAs, saveFolder},
        {"Save As of the user's picture", picture, &AnnotateWindowController::saveAs, folder.path()},
        {"adding a picture", picture, &AnnotateWindowController::toolbarAddImage, saveFolder},
    };
    for (const auto& c : cases) {
        AnnotateWindowController* editor = open(c.file);
        ASSERT_TRUE(editor);
        (editor->*c.command)();
        // Taking ownership deletes the dialog at the end of each turn. The last two cases open the
        // same picture and so get the same window, where findChild could otherwise return the
        // dialog of the case before.
        std::unique_ptr<QFileDialog> dialog(editor->window()->findChild<QFileDialog*>());
        ASSERT_TRUE(dialog) << c.name;
        EXPECT_EQ(dialog->directory().absolutePath(), c.start) << c.name;
    }
}

TEST_F(AnnotateWindowControllerTest, DoneWritesOnlyAChangedDocumentWithItsPointScale)
{
    const QString retina = writePicture(folder.filePath(QStringLiteral("retina.png")), QSize(400, 300), 144);
    const QByteArray before = contents(retina);
    AnnotateWindowController* unchanged = open(retina);
    ASSERT_TRUE(unchanged);
    unchanged->done();
    // Checked without waiting: with nothing to write, done closes the window before it returns.
    // The changed document further down is written first, so there the test has to wait.
    EXPECT_TRUE(AnnotateWindowController::live().empty());
    EXPECT_EQ(contents(retina), before);
    EXPECT_TRUE(saved.isEmpty());

    AnnotateWindowController* editor = open(retina);
    ASSERT_TRUE(editor);
    // 144 dpi over the 72 points of an inch gives 2 pixels a point.
    EXPECT_EQ(editor->state().document().pointScale, 2);
    editor->state().add(mark(Kind::rectangle, Rect(20, 20, 100, 80)), false);
    // A crop still being drawn is applied before writing.
    editor->toggleCrop();
    // The draft is in picture pixels, so the file comes out 200 × 150 and is not multiplied by the
    // point scale.
    editor->state().updateCropDraft(Rect(10, 10, 200, 150));
    editor->done();
    EXPECT_TRUE(waitUntil([] { return AnnotateWindowController::live().empty(); }));
    ASSERT_EQ(saved, QList<QUrl>{QUrl::fromLocalFile(retina)});
    const QByteArray written = contents(retina);
    EXPECT_EQ(QImage::fromData(written).size(), QSize(200, 150));
    // The tolerance is for the whole dots per metre in the file: 5669 × 0.0254 is 143.99, not 144.
    EXPECT_NEAR(ImageFileIO::statedDotsPerInch(written).value_or(0), 144, 0.5);
}

// A save over a picture goes through a temporary file beside it, whose name must fit however long
// the picture's is.
TEST_F(AnnotateWindowControllerTest, DoneSavesOverAPictureWithANameAsLongAsTheFileSystemAllows)
{
    // The limit counts bytes, 255 on the usual Linux file systems. The names take 246 + 4 = 250
    // bytes, 123 Cyrillic letters of two bytes + 4 = 250, and 251 + 4 = 255. A temporary name made
    // by appending to them would soon be too long, and one shortened by characters would misjudge
    // the second.
    for (const QString& name : {QString(246, u'a') + ".png", QString(123, QChar(0x436)) + ".png",
                                QString(251, u'b') + ".png"}) {
        SCOPED_TRACE(name.toUtf8().size());
        const QString path = writePicture(folder.filePath(name), QSize(400, 300));
        const QByteArray before = contents(path);
        AnnotateWindowController* editor = open(path);
        ASSERT_TRUE(editor);
        editor->state().add(mark(Kind::rectangle, Rect(20, 20, 100, 80)), false);
        editor->done();
        EXPECT_TRUE(waitUntil([] { return AnnotateWindowController::live().empty(); }));
        EXPECT_EQ(saved.value(0), QUrl::fromLocalFile(path));
        EXPECT_NE(contents(path), before);
        // Hidden files are listed as well, since a temporary file may have a name that begins with
        // a dot. Both lists are sorted so that only their contents matter.
        QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        QStringList expected{name, QStringLiteral("shot.png")};
        left.sort();
        expected.sort();
        EXPECT_EQ(left, expected) << "the saved picture and the other one, nothing else";
        // The next name's listing must start from shot.png alone, and its check reads the first
        // entry of the saved list.
        QFile::remove(path);
        saved.clear();
    }
}

TEST_F(AnnotateWindowControllerTest, DoneOnAnAnimationAsksForSaveAsInsteadOfFlatteningIt)
{
    // A 1 × 1 GIF of two frames, written byte by byte since there is no GIF encoder to make one.
    const QByteArray frame = QByteArray::fromHex("2c0000000001000100000202440100");
    const QByteArray gif =
        QByteArray::fromHex("47494638396101000100800000000000ffffff") + frame + frame + QByteArray::fromHex("3b");
    const QString animation = folder.filePath(QStringLiteral("moving.gif"));
    QFile file(animation);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(gif);
    file.close();
    // Without two frames seen by the loader the rest would prove nothing. A failed load falls back
    // to an empty result, and the assertion stops the test.
    ASSERT_EQ(ImageFileIO::load(animation).value_or(ImageFileIO::Loaded{}).frameCount, 2);

    AnnotateWindowController* editor = open(animation);
    ASSERT_TRUE(editor);
    // The mark makes the document a changed one; with no change, Done would close the window
    // without coming to the question of how to save.
    editor->state().add(mark(Kind::ellipse, Rect(0, 0, 1, 1)), false);
    editor->done();
    // Done has written nothing, reported nothing and closed nothing: the file is the same to the
    // byte, and the window waits with the save dialog open.
    EXPECT_EQ(contents(animation), gif);
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(AnnotateWindowController::live().size(), 1);
    EXPECT_TRUE(editor->window()->findChild<QFileDialog*>());
}

// Save As writes a copy and leaves the window on the file it opened: the title keeps its name, and
// a later Done writes it, not the copy.
TEST_F(AnnotateWindowControllerTest, SaveAsWritesACopyAndDoneStillWritesTheOpenedFile)
{
    const QString opened = writePicture(folder.filePath(QStringLiteral("doc.png")), QSize(400, 300));
    const QByteArray before = contents(opened);
    AnnotateWindowController* editor = open(opened);
    ASSERT_TRUE(editor);
    editor->state().add(mark(Kind::rectangle, Rect(20, 20, 100, 80)), false);
    editor->saveAs();
    auto* dialog = editor->window()->findChild<QFileDialog*>();
    ASSERT_TRUE(dialog);
    const QString copy = folder.filePath(QStringLiteral("doc.jpg"));
    // Stands in for the user's choice: the signal is what the editor listens to, so the dialog
    // itself need not be operated.
    emit dialog->fileSelected(copy);
    dialog->close();
    ASSERT_TRUE(waitUntil([&] { return !saved.isEmpty(); }));
    EXPECT_EQ(saved, QList<QUrl>{QUrl::fromLocalFile(copy)});
    const QByteArray savedCopy = contents(copy);
    EXPECT_EQ(QImage::fromData(savedCopy).size(), QSize(400, 300));
    EXPECT_EQ(contents(opened), before);
    // The [*] is Qt's own placeholder, shown as a mark while the window counts as modified. The
    // title has to keep it or unsaved changes would no longer show there.
    EXPECT_EQ(editor->window()->windowTitle(), QStringLiteral("doc.png[*]"));
    EXPECT_EQ(editor->window()->windowFilePath(), opened);
    // Writing the copy counts as saving, even though the opened file does not have the mark yet.
    EXPECT_FALSE(editor->window()->isWindowModified());

    // A further change is needed here: after Save As the document counts as saved, and Done on a
    // document without unsaved changes closes without writing.
    editor->state().add(mark(Kind::ellipse, Rect(120, 20, 100, 80)), false);
    editor->done();
    EXPECT_TRUE(waitUntil([] { return AnnotateWindowController::live().empty(); }));
    EXPECT_EQ(saved, (QList<QUrl>{QUrl::fromLocalFile(copy), QUrl::fromLocalFile(opened)}));
    EXPECT_NE(contents(opened), before);
    EXPECT_EQ(contents(copy), savedCopy) << "the copy is left as Save As wrote it";
}

// A long capture is encoded and written on another thread: the editor's event loop keeps turning,
// and a window closed meanwhile still leaves the whole file.
TEST_F(AnnotateWindowControllerTest, ALongCaptureIsWrittenWhileTheEditorKeepsAnswering)
{
    // Reading the text of so long a picture would only compete with the save for the machine.
    AnnotateWindowController::environment().detectors.analyzeText =
        [](QImage) -> QCoro::Task<std::expected<TextFindings, QString>> { co_return TextFindings{}; };
    // At four bytes a pixel this is about 61 MB, enough for the encoding to take several turns of
    // the event loop.
    QImage tall(1920, 8000, QImage::Format_RGB32);
    // The red value follows the row number, so a row that is missing or out of place shows up when
    // the file is read back.
    for (int y = 0; y < tall.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(tall.scanLine(y)), tall.width(), qRgb(y % 256, 90, 160));
    const QString path = folder.filePath(QStringLiteral("tall.png"));
    QImageWriter fixture(path, "PNG");
    ASSERT_TRUE(fixture.write(tall));
    // Frees the large picture before the editor loads its own copy.
    tall = QImage();

    AnnotateWindowController* editor = open(path);
    ASSERT_TRUE(editor);
    editor->state().add(mark(Kind::filledRectangle, Rect(0, 7000, 400, 400)), false);
    editor->saveAs();
    auto* dialog = editor->window()->findChild<QFileDialog*>();
    ASSERT_TRUE(dialog);
    const QString copy = folder.filePath(QStringLiteral("tall copy.png"));
    // Counts turns of the event loop at 5 ms each. Were the picture encoded on this thread, the
    // timer could not fire until the file was done and the count would stay near zero.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    emit dialog->fileSelected(copy);
    // Closes the window straight after the choice, with the save barely begun; the callback and
    // the whole file must still come.
    editor->window()->closeNow();
    ASSERT_TRUE(waitUntil([&] { return !saved.isEmpty(); }));
    timer.stop();
    EXPECT_GT(ticks, 3) << "the event loop kept turning";
    EXPECT_EQ(saved, QList<QUrl>{QUrl::fromLocalFile(copy)});
    EXPECT_TRUE(waitUntil([] { return AnnotateWindowController::live().empty(); }));

    QImageReader reader(copy);
    // Zero lifts the reader's limit on the memory of one image, so that the outcome depends on the
    // file alone.
    reader.setAllocationLimit(0);
    const QImage written = reader.read();
    ASSERT_EQ(written.size(), QSize(1920, 8000));
    // 7999 is 31 × 256 + 63, so the last row has a red value of 63. A file cut short would not
    // have it.
    EXPECT_EQ(written.pixel(1919, 7999), qRgb(7999 % 256, 90, 160)) << "the last row is written";
    // The mark covers x from 0 to 400 and y from 7000 to 7400, and this point lies in its middle.
    // Without the mark its red value would be 7200 % 256 = 32.
    EXPECT_NE(written.pixel(200, 7200), qRgb(7200 % 256, 90, 160)) << "the mark is in the file";
    // The three are shot.png from SetUp, tall.png and the copy.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 3) << "no temporary file is left";
}

// A save takes what the document held when it began: what is drawn while it runs stays unsaved, and
// Done then leaves the window open with it.
TEST_F(AnnotateWindowControllerTest, WhatIsDrawnWhileDoneWritesStaysUnsaved)
{
    AnnotateWindowController* editor = open(picture);
    ASSERT_TRUE(editor);
    editor->state().add(mark(Kind::rectangle, Rect(20, 20, 100, 80)), false);
    editor->done();
    // The event loop has not turned since the first press, so the second one falls into the
    // running save and must not start another.
    editor->done();
    // Drawn after the save took its contents: the ellipse is not part of what is being written, so
    // it has to count as an unsaved change once the save ends.
    editor->state().add(mark(Kind::ellipse, Rect(120, 20, 100, 80)), false);
    ASSERT_TRUE(waitUntil([&] { return !saved.isEmpty(); }));
    EXPECT_EQ(saved, QList<QUrl>{QUrl::fromLocalFile(picture)}) << "one save for both presses";
    EXPECT_EQ(AnnotateWindowController::live().size(), 1u);
    EXPECT_TRUE(editor->state().hasUnsavedChanges());
    EXPECT_TRUE(editor->window()->isWindowModified());
}

// Done and Save As into a folder that takes no new file say so in a sentence of ours, in the
// interface language, that names the file, with the system's reason after it. A folder that has
// become a file refuses even the superuser.
TEST_F(AnnotateWindowControllerTest, AWriteThatFailsSaysWhichFileInTheInterfaceLanguage)
{
    const QString place = folder.filePath(QStringLiteral("place"));
    // The system's own text for a path that leads through something that is not a folder, which is
    // the error the set-up below provokes.
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOTDIR));
    const struct {
        AppLanguage language;
        const char* sentence;
    } cases[] = {{AppLanguage::uk, "Не вдається записати %1: %2."}, {AppLanguage::en, "Can’t write %1: %2."}};
    // Puts English back even if an assertion leaves the test early; the language belongs to the
    // process and the later tests compare English texts.
    const auto english = qScopeGuard([] { L10n::setLanguage(AppLanguage::en); });
    for (const auto& c : cases) {
        L10n::setLanguage(c.language);
        ASSERT_TRUE(QDir().mkpath(place));
        // The picture has to be opened while the folder is still there. Afterwards a plain file
        // takes the folder's name, so every path below it fails to open.
        AnnotateWindowController* editor = open(writePicture(place + QStringLiteral("/x.png"), QSize(400, 300)));
        ASSERT_TRUE(editor);
        ASSERT_TRUE(QDir(place).removeRecursively());
        QFile blocker(place);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        editor->state().add(mark(Kind::rectangle, Rect(20, 20, 100, 80)), false);
        // Waits for an alert and returns its text, or an empty string unless there is exactly one.
        // The alerts are deleted, so the next call sees the alert of the next failure and not this
        // one again.
        const auto shownAlert = [&] {
            waitUntil([&] { return !editor->window()->findChildren<QMessageBox*>().isEmpty(); });
            const auto alerts = editor->window()->findChildren<QMessageBox*>();
            const QString text = alerts.size() == 1 ? alerts.front()->text() : QString();
            for (QMessageBox* alert : alerts)
                delete alert;
            return text.toStdString();
        };
        const auto expected = [&](const char* file) {
            return QString::fromUtf8(c.sentence).arg(QString::fromUtf8(file), reason).toStdString();
        };

        editor->done();
        ASSERT_EQ(AnnotateWindowController::live().size(), 1);
        EXPECT_EQ(shownAlert(), expected("x.png"));
        editor->saveAs();
        auto* dialog = editor->window()->findChild<QFileDialog*>();
        ASSERT_TRUE(dialog);
        emit dialog->fileSelected(place + QStringLiteral("/copy.png"));
        // The dialog was not closed by the signal, so it is removed by hand before the alert is
        // looked for.
        delete dialog;
        EXPECT_EQ(shownAlert(), expected("copy.png"));
        EXPECT_TRUE(saved.isEmpty());
        // Neither failure may mark the document as saved, or closing the window would lose the
        // drawing without a question.
        EXPECT_TRUE(editor->window()->isWindowModified());

        editor->window()->closeNow();
        ASSERT_TRUE(waitUntil([] { return AnnotateWindowController::live().empty(); }));
        // The plain file has to go, or mkpath could not make the folder again for the next
        // language.
        ASSERT_TRUE(QFile::remove(place));
    }
}

TEST_F(AnnotateWindowControllerTest, ClosingAsksOnlyWhenChanged)
{
    AnnotateWindowController* unchanged = open(picture);
    ASSERT_TRUE(unchanged);
    unchanged->window()->close();
    EXPECT_TRUE(AnnotateWindowController::live().empty());

    const QByteArray before = contents(picture);
    AnnotateWindowController* editor = open(picture);
    editor->state().add(mark(Kind::arrow, Rect(10, 10, 80, 40)), false);
    EXPECT_TRUE(editor->window()->isWindowModified());
    // Close returns at once and leaves the window open. The question is a child of the window and
    // is answered by the test afterwards, with no nested event loop.
    editor->window()->close();
    auto* prompt = editor->window()->findChild<QMessageBox*>(QStringLiteral("closePrompt"));
    ASSERT_TRUE(prompt);
    EXPECT_EQ(AnnotateWindowController::live().size(), 1);
    // The button is found by its role and not by its text, which depends on the language. The
    // destructive one drops the changes.
    for (QAbstractButton* button : prompt->buttons()) {
        if (prompt->buttonRole(button) == QMessageBox::DestructiveRole)
            button->click();
    }
    EXPECT_TRUE(AnnotateWindowController::live().empty());
    EXPECT_EQ(contents(picture), before);
    EXPECT_TRUE(saved.isEmpty());
}

// Before the application quits, an editor with unsaved changes asks as its close does; Cancel keeps
// it and refuses the Quit, Save writes it and agrees.
TEST_F(AnnotateWindowControllerTest, AQuitAsksTheEditorsWithUnsavedChangesCancelRefusesItAndSaveAgrees)
{
    const QByteArray before = contents(picture);
    AnnotateWindowController* editor = open(picture);
    ASSERT_TRUE(editor);
    editor->state().add(mark(Kind::arrow, Rect(10, 10, 80, 40)), false);
    // Queued first, because the wait below blocks. The timer fires in the event loop of that wait,
    // when the question is already up.
    QTimer::singleShot(0, editor->window(), [&] {
        auto* prompt = editor->window()->findChild<QMessageBox*>(QStringLiteral("closePrompt"));
        ASSERT_TRUE(prompt);
        for (QAbstractButton* button : prompt->buttons())
            if (prompt->buttonRole(button) == QMessageBox::RejectRole)
                button->click();
    });
    EXPECT_FALSE(QCoro::waitFor(AnnotateWindowController::agreeAllToQuit()));
    EXPECT_EQ(AnnotateWindowController::live().size(), 1u);
    EXPECT_TRUE(editor->window()->isVisible());
    EXPECT_EQ(contents(picture), before);

    // Save agrees to the Quit once the file is written.
    QTimer::singleShot(0, editor->window(), [&] {
        auto* prompt = editor->window()->findChild<QMessageBox*>(QStringLiteral("closePrompt"));
        ASSERT_TRUE(prompt);
        for (QAbstractButton* button : prompt->buttons())
            if (prompt->buttonRole(button) == QMessageBox::AcceptRole)
                button->click();
    });
    // Agreement comes after the write, so the saved list and the file can be checked here without
    // another wait.
    EXPECT_TRUE(QCoro::waitFor(AnnotateWindowController::agreeAllToQuit()));
    EXPECT_EQ(saved, QList<QUrl>{QUrl::fromLocalFile(picture)});
    EXPECT_NE(contents(picture), before);
}

TEST_F(AnnotateWindowControllerTest, CopyPutsPngOnTheClipboardAndPinHandsOverTheImage)
{
    AnnotateWindowController* editor = open(picture);
    ASSERT_TRUE(editor);
    editor->state().add(mark(Kind::filledRectangle, Rect(0, 0, 50, 50)), false);
    // The copy arrives some time after the call. An image left on the clipboard from before would
    // satisfy the wait at once, so it is emptied first.
    QApplication::clipboard()->clear();
    editor->copyImage();
    ASSERT_TRUE(waitUntil([] { return QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/png")); }));
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // Programs that paste often take the first format they understand, so PNG has to lead the
    // list.
    EXPECT_EQ(data->formats().value(0), QStringLiteral("image/png"));
    const QImage copied = QImage::fromData(data->data(QStringLiteral("image/png")), "PNG");
    EXPECT_EQ(copied.size(), QSize(400, 300));
    // The point lies inside the 50 × 50 mark, where the untouched picture has the colour that
    // writePicture filled it with.
    EXPECT_NE(copied.pixelColor(25, 25), QColor(40, 90, 160)) << "the mark is in the copy";

    editor->bottomBarPin();
    ASSERT_EQ(pinned.size(), 1);
    EXPECT_EQ(pinned[0].size(), QSize(400, 300));
}

TEST_F(AnnotateWindowControllerTest, DragOutExportsIntoAPrivateFolderKeepingOnlyTheNewest)
{
    AnnotateWindowController* editor = open(picture);
    ASSERT_TRUE(editor);
    QList<QUrl> dragged;
    QSize preview;
    double previewRatio = 0;
    QPoint hotSpot;
    const auto watchDrags = [&](DragPill* pill) {
        // Takes the place of the system's drag, which would hold the test until a drop. The
        // starter owns the data it is given, hence the delete.
        pill->setDragStarter([&](QWidget*, QMimeData* data, const QPixmap& image, QPoint spot) {
            dragged << data->urls();
            preview = image.deviceIndependentSize().toSize();
            previewRatio = image.devicePixelRatio();
            hotSpot = spot;
            delete data;
        });
    };
    DragPill* pill = editor->bottomBar()->dragPill();
    watchDrags(pill);
    // The first move is 20 pixels from the press, past Qt's usual threshold of 10, and starts the
    // drag. The second belongs to the same press and must not start another.
    const auto dragOnce = [&] {
        QTest::mousePress(pill, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(pill, QPoint(30, 12));
        QTest::mouseMove(pill, QPoint(50, 14));
        QTest::mouseRelease(pill, Qt::LeftButton, {}, QPoint(50, 14));
    };
    dragOnce();
    ASSERT_EQ(dragged.size(), 1) << "one drag per press";
    const double s = editor->state().document().pointScale;
    EXPECT_EQ(preview, DragPill::previewSize(QSize(int(400 / s), int(300 / s))));
    // 3200 × 1600 is divided by 20 to come down to a width of 160 with its proportions kept. The
    // smallest picture is neither enlarged nor rounded away to nothing.
    EXPECT_EQ(DragPill::previewSize(QSize(3200, 1600)), QSize(160, 80));
    EXPECT_EQ(DragPill::previewSize(QSize(1, 1)), QSize(1, 1));
    const QFileInfo first(dragged[0].toLocalFile());
    // The export carries the picture's own name, since that is what the receiving program will
    // show; the folder around it keeps it apart from other files.
    EXPECT_EQ(first.fileName(), QStringLiteral("shot.png"));
    EXPECT_TRUE(first.absolutePath().startsWith(ExportFolders::rootPath()));
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link to a private folder would not pass. Mode
    // 0700 means that other users can neither list nor enter it.
    ASSERT_EQ(::lstat(QFile::encodeName(first.absolutePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Sharing makes a second export from the same window, which is when the first one's folder has
    // to go.
    editor->bottomBarShare(nullptr);
    ASSERT_TRUE(waitUntil([&] { return !shared.isEmpty(); }));
    EXPECT_FALSE(QFileInfo::exists(first.absolutePath())) << "a new export removes the window's previous one";
    const QString last = QFileInfo(shared[0]).absolutePath();

    // The new lifetime is set after the export was made and still counts, as it is the closing of
    // the window that starts it. The folder outlives the window for that time, because the
    // receiving program may still be reading the file.
    AnnotateWindowController::environment().exportLifetime = std::chrono::milliseconds(50);
    editor->window()->closeNow();
    EXPECT_TRUE(QFileInfo::exists(last));
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(last); }));

    // Two pixels a point: the preview has the picture's point size, its pixels at full density,
    // and the hot spot in its middle, in points.
    AnnotateWindowController* sharp = open(writePicture(folder.filePath(QStringLiteral("sharp.png")), QSize(800, 600), 144));
    ASSERT_TRUE(sharp);
    pill = sharp->bottomBar()->dragPill();
    watchDrags(pill);
    dragOnce();
    // 800 × 600 pixels at 2 a point are 400 × 300 points, which shrink by 0.4 to 160 × 120. The
    // hot spot is half of that, 80 and 60.
    EXPECT_EQ(preview, QSize(160, 120));
    EXPECT_EQ(previewRatio, 2);
    EXPECT_EQ(hotSpot, QPoint(80, 60));
}

TEST_F(AnnotateWindowControllerTest, KeyEquivalentsComeBeforeTheApplicationMenu)
{
    int menuUndos = 0, menuSettings = 0;
    // Stands in for the application menu with two shortcuts: one that the editor handles itself
    // and one that it does not. It is set before open, as a window gets its menus when it is made.
    AnnotateWindowController::environment().attachMenus = [&](QWidget* window) {
        auto* undo = new QAction(window);
        undo->setShortcut(QKeySequence::Undo);
        QObject::connect(undo, &QAction::triggered, [&] { ++menuUndos; });
        auto* settings = new QAction(window);
        settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
        QObject::connect(settings, &QAction::triggered, [&] { ++menuSettings; });
        window->addActions({undo, settings});
    };
    AnnotateWindowController* editor = open(picture);
    ASSERT_TRUE(editor);
    // Qt gives shortcuts to the active window, so without this the menu's actions would stay
    // silent and the test would pass for the wrong reason.
    editor->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor->window()));
    QWidget* canvas = editor->canvas();
    canvas->setFocus();

    const Annotation box = mark(Kind::rectangle, Rect(10, 10, 40, 40));
    editor->state().add(box, true);
    QTest::keyClick(canvas, Qt::Key_D, Qt::ControlModifier);
    ASSERT_EQ(editor->state().document().items.size(), 2);
    // A reference into the item list, good until the undo below takes this item out again.
    const Annotation& copy = editor->state().document().items[1];
    // The copy is moved by 12 points, which is 12 times the point scale in picture pixels, so that
    // it does not hide the original.
    EXPECT_EQ(copy.start.x - box.start.x, 12 * editor->state().document().pointScale);
    EXPECT_EQ(editor->state().selection(), copy.id);

    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->state().document().items.size(), 1);
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor->state().document().items.size(), 2);
    EXPECT_EQ(menuUndos, 0) << "the editor's own undo took the key";

    QTest::keyClick(canvas, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(menuSettings, 1) << "keys the editor leaves alone reach the menu";

    // A known starting point, since the editor may have opened with the picture fitted to the
    // window. One step multiplies by 1.25: 100 to 125 and back.
    editor->setZoom(100);
    QTest::keyClick(canvas, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_NEAR(editor->zoomPercent(), 125, 1e-9);
    EXPECT_EQ(editor->bottomBar()->zoomTitle(), QStringLiteral("125%"));
    QTest::keyClick(canvas, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_NEAR(editor->zoomPercent(), 100, 1e-9);
    // Thirty steps of 1.25 would multiply the zoom by about 800, far past the upper limit of 1600
    // percent times the point scale, so the last presses must leave it unchanged.
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(canvas, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_NEAR(editor->zoomPercent(), 1600 * editor->state().document().pointScale, 1e-6);
    EXPECT_FALSE(editor->zoomFits());
    // Any zoom chosen by hand ends the fitting to the window, and this key turns it on again.
    QTest::keyClick(canvas, Qt::Key_0, Qt::ControlModifier);
    EXPECT_TRUE(editor->zoomFits());
}

// Most of the interface's users type with a Cyrillic layout active; their Ctrl+letters and tool
// letters act by the Latin letter on the key. The keys come from the display server, as typed.
TEST_F(AnnotateWindowControllerTest, UnderAUkrainianLayoutKeysActByTheirLatinLetters)
{
    ScopedKeyboardLayout ukrainian({QStringLiteral("ua")});
    ASSERT_TRUE(ukrainian.isApplied());
    int menuUndos = 0;
    AnnotateWindowController::environment().attachMenus = [&](QWidget* window) {
        auto* undo = new QAction(window);
        undo->setShortcut(QKeySequence::Undo);
        QObject::connect(undo, &QAction::triggered, [&] { ++menuUndos; });
        window->addAction(undo);
    };
    AnnotateWindowController* editor = open(picture);
    ASSERT_TRUE(editor);
    editor->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor->window()));
    editor->canvas()->setFocus();
    // Sends a key through the display server and waits for its effect. It gives false if the tool
    // that types fails, in which case there is no wait, or if the effect does not come in time.
    const auto type = [](const char* keys, const std::function<bool()>& done) {
        syncWithDisplay();
        return xdotool({QStringLiteral("key"), QString::fromLatin1(keys)}) && waitUntil(done);
    };
    EditorState& state = editor->state();

    state.setTool(EditorTool::arrow);
    // The keys are named by the Cyrillic letters they type under this layout: ka is on the R key,
    // es on C, i on S, ya on Z and tse on W. The tool is set to the arrow first, so that the
    // rectangle can only come from the key.
    EXPECT_TRUE(type("Cyrillic_ka", [&] { return state.tool() == EditorTool::rectangle; })) << "R";

    QApplication::clipboard()->clear();
    EXPECT_TRUE(type("ctrl+Cyrillic_es", [] {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        return data && data->hasFormat(QStringLiteral("image/png"));
    })) << "Ctrl+C";

    // The save dialog takes the key press that follows the shortcut; the next key still counts.
    state.setTool(EditorTool::arrow);
    QFileDialog* dialog = nullptr;
    EXPECT_TRUE(type("ctrl+Ukrainian_i", [&] {
        dialog = editor->window()->findChild<QFileDialog*>();
        return dialog && dialog->isVisible();
    })) << "Ctrl+S";
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // Typed keys go to whichever window has the focus, so the editor must be active again before
    // the next one is sent.
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor->window()));
    EXPECT_TRUE(type("Cyrillic_ka", [&] { return state.tool() == EditorTool::rectangle; }))
        << "the first key after the dialog";

    // Ctrl+Z has to take this one item out and Ctrl+Shift+Z has to bring it back, while the menu's
    // own undo counts nothing.
    state.add(mark(Kind::rectangle, Rect(10, 10, 40, 40)), true);
    EXPECT_TRUE(type("ctrl+Cyrillic_ya", [&] { return state.document().items.empty(); })) << "Ctrl+Z";
    EXPECT_TRUE(type("ctrl+shift+Cyrillic_ya", [&] { return state.document().items.size() == 1; })) << "Ctrl+Shift+Z";
    EXPECT_EQ(menuUndos, 0);

    // The question stays unanswered; TearDown closes the window without it.
    EXPECT_TRUE(type("ctrl+Cyrillic_tse", [&] {
        return editor->window()->findChild<QMessageBox*>(QStringLiteral("closePrompt")) != nullptr;
    })) << "Ctrl+W asks, since the picture changed";
}

TEST_F(AnnotateWindowControllerTest, CtrlAndTheWheelZoomAboutThePointer)
{
    // Larger than the viewport at 100 percent, so that the canvas can scroll. A picture that fits
    // could not be shifted to keep a point in place.
    AnnotateWindowController* editor = open(writePicture(folder.filePath(QStringLiteral("big.png")), QSize(3000, 2000)));
    ASSERT_TRUE(editor);
    editor->setZoom(100);
    QWidget* viewport = editor->scrollArea()->viewport();
    // Off the centre both ways, as zooming about the middle of the view would otherwise pass too.
    const QPointF pointer(viewport->width() * 0.3, viewport->height() * 0.7);
    // The canvas's position in the viewport turns negative as it scrolls, so taking it from the
    // pointer and dividing by the magnification gives the picture's point under the pointer.
    const auto underPointer = [&] {
        return (pointer - QPointF(editor->canvas()->pos())) / editor->canvas()->magnification();
    };
    const QPointF before = underPointer();
    const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        // An angle of 120 is one notch of an ordinary wheel. The event is sent straight to the
        // viewport, so it does not matter where the real pointer is.
        QWheelEvent event(pointer, viewport->mapToGlobal(pointer), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    };
    wheel(120, Qt::ControlModifier);
    EXPECT_NEAR(editor->zoomPercent(), 125, 1e-6);
    // Scrolling goes by whole pixels, so the point may shift by a fraction; a tolerance of one
    // allows for that.
    EXPECT_NEAR(underPointer().x(), before.x(), 1);
    EXPECT_NEAR(underPointer().y(), before.y(), 1);
    wheel(-120, Qt::ControlModifier);
    EXPECT_NEAR(editor->zoomPercent(), 100, 1e-6);
    wheel(-120, {});
    EXPECT_NEAR(editor->zoomPercent(), 100, 1e-6) << "the wheel alone scrolls";
}

TEST_F(AnnotateWindowControllerTest, BackgroundChangesWhileThePopoverIsOpenAreOneUndoStep)
{
    AnnotateWindowController* editor = open(picture);
    ASSERT_TRUE(editor);
    editor->canvasShowBackground();
    QWidget* popover = editor->backgroundPopover();
    ASSERT_TRUE(popover);
    auto* model = popover->findChild<BackgroundPanelModel*>();
    ASSERT_TRUE(model);
    const Size plain = editor->canvas()->canvasSize();
    model->update([](BackgroundSettings& s) { s.padding = 20; });
    model->update([](BackgroundSettings& s) { s.fill = BackgroundFill::gradient(3); });
    model->update([](BackgroundSettings& s) { s.shadow = 0.9; });
    // None of the three updates sets isEnabled, so the panel has turned the background on by
    // itself.
    EXPECT_TRUE(editor->state().document().background.isEnabled);
    EXPECT_GT(editor->canvas()->canvasSize().width, plain.width);
    // The same command closes the panel when it is open, and with that the three changes end up as
    // one step.
    editor->canvasShowBackground();
    EXPECT_TRUE(waitUntil([&] { return !editor->backgroundPopover(); }));
    editor->state().undo();
    EXPECT_EQ(editor->state().document().background, BackgroundSettings{});
    editor->state().undo();
    EXPECT_EQ(editor->state().document().background, BackgroundSettings{}) << "one step for all three";
}

// However near the screen's edges the button it opens from stands, the panel opens wholly on
// the screen, as every popup does.
TEST_F(AnnotateWindowControllerTest, BackgroundPanelOpensOnTheScreen)
{
    AnnotateWindowController* editor = open(picture);
    ASSERT_TRUE(editor);
    QWidget* window = editor->window();
    const QRect area = window->screen()->availableGeometry();
    for (const QPoint corner : {area.topLeft(), area.bottomRight()}) {
        SCOPED_TRACE(corner.x());
        // A rectangle of one pixel plays the button. It is given in the window's coordinates, so
        // the screen's corner has to be converted first; bottomRight of a QRect is still inside
        // it.
        editor->toolbarShowBackground(window, QRectF(window->mapFromGlobal(corner), QSizeF(1, 1)));
        // Held weakly: a popup that Qt closes on its own is deleted, and the wait must not reach it.
        const QPointer<QWidget> popover = editor->backgroundPopover();
        ASSERT_TRUE(popover);
        ASSERT_TRUE(waitUntil([&] { return !popover || (popover->windowHandle() && popover->windowHandle()->isExposed()); }));
        ASSERT_TRUE(popover) << "the panel closed by itself";
        EXPECT_TRUE(area.contains(popover->frameGeometry())) << popover->frameGeometry().x() << ","
                                                             << popover->frameGeometry().y();
        // The old panel must be gone before the next corner, or it could be taken for the new one.
        popover->close();
        ASSERT_TRUE(waitUntil([&] { return !editor->backgroundPopover(); }));
    }
}

TEST_F(AnnotateWindowControllerTest, AutoBlurCoversFindingsOnceAndSaysSo)
{
    AnnotateWindowController::environment().detectors.faces =
        [](QImage) -> QCoro::Task<std::expected<std::vector<Rect>, QString>> {
        // Two faces well apart from each other, so that each must get a mark of its own.
        co_return std::vector<Rect>{Rect(10, 10, 40, 40), Rect(100, 100, 30, 30)};
    };
    // Recognition starts as the editor opens and is held until the test lets it end, so that the
    // request below still finds it running however long the window took to come up.
    const auto recognitionMayEnd = std::make_shared<bool>(false);
    AnnotateWindowController::environment().detectors.analyzeText = [recognitionMayEnd](QImage) {
        // The flag is passed as a parameter, because a coroutine keeps its parameters in its own
        // frame. Captures stay in the lambda, and this one is a temporary that is gone long before
        // the waiting ends.
        return [](std::shared_ptr<bool> mayEnd) -> QCoro::Task<std::expected<TextFindings, QString>> {
            while (!*mayEnd)
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            co_return TextFindings{.lines = {Rect(0, 200, 300, 20)}, .sensitive = {Rect(50, 200, 100, 20)}};
        }(recognitionMayEnd);
    };
    AnnotateWindowController* editor = open(picture);
    ASSERT_TRUE(editor);

    // The request comes while recognition is still held, so it can only say that it is waiting;
    // the blur must follow by itself once the findings arrive.
    editor->autoBlur(AutoBlurTarget::sensitiveText);
    EXPECT_EQ(editor->toast()->message(), QStringLiteral("Recognizing text…"));
    *recognitionMayEnd = true;
    ASSERT_TRUE(waitUntil([&] { return editor->state().document().items.size() == 1; }));
    const double s = editor->state().document().pointScale;
    // The mark reaches 2 points past the finding on every side: with a scale of 1, 50, 200, 100 ×
    // 20 becomes 48, 198, 104 × 24.
    EXPECT_EQ(editor->state().document().items[0].rect(), Rect(50 - 2 * s, 200 - 2 * s, 100 + 4 * s, 20 + 4 * s));
    EXPECT_EQ(editor->toast()->message(), QStringLiteral("Blurred 1 item"));
    ASSERT_TRUE(editor->state().textBoxes());

    editor->autoBlur(AutoBlurTarget::faces);
    // The one text mark stays and the two faces are added to it.
    ASSERT_TRUE(waitUntil([&] { return editor->state().document().items.size() == 3; }));
    EXPECT_EQ(editor->toast()->message(), QStringLiteral("Blurred 2 faces"));
    EXPECT_EQ(editor->state().tool(), EditorTool::pixelate);
    editor->autoBlur(AutoBlurTarget::faces);
    // Waits for the message, since the number of items is not supposed to change and could not
    // show that the second run has ended.
    ASSERT_TRUE(waitUntil([&] { return editor->toast()->message() == QStringLiteral("Already blurred"); }));
    EXPECT_EQ(editor->state().document().items.size(), 3);
}

TEST_F(AnnotateWindowControllerTest, TextFindingsServeEveryLaterRunAndUndo)
{
    AnnotateWindowController::environment().detectors.analyzeText =
        [](QImage) -> QCoro::Task<std::expected<TextFindings, QString>> {
        // Three lines of text, each with one sensitive part in it; the parts are what gets
        // covered.
        co_return TextFindings{.lines = {Rect(0, 20, 390, 20), Rect(0, 120, 390, 20), Rect(0, 220, 390, 20)},
                               .sensitive = {Rect(20, 20, 120, 20), Rect(20, 120, 90, 20), Rect(200, 220, 160, 20)}};
    };
    AnnotateWindowController* editor = open(picture);
    ASSERT_TRUE(editor);

    editor->autoBlur(AutoBlurTarget::sensitiveText);
    ASSERT_TRUE(waitUntil([&] { return editor->toast()->message() == QStringLiteral("Blurred 3 items"); }))
        << editor->toast()->message().toStdString();
    EXPECT_EQ(editor->state().document().items.size(), 3);

    editor->autoBlur(AutoBlurTarget::sensitiveText);
    ASSERT_TRUE(waitUntil([&] { return editor->toast()->message() == QStringLiteral("Already blurred"); }))
        << editor->toast()->message().toStdString();
    EXPECT_EQ(editor->state().document().items.size(), 3);

    // A single undo removes all three marks, so one run is one step.
    editor->state().undo();
    ASSERT_TRUE(editor->state().document().items.empty());
    // Whether something is already blurred is judged by the marks now in the document and not by
    // an earlier run, so after the undo the same findings are covered again. The toast in between
    // was a different one, so this wait cannot end on the old text.
    editor->autoBlur(AutoBlurTarget::sensitiveText);
    ASSERT_TRUE(waitUntil([&] { return editor->toast()->message() == QStringLiteral("Blurred 3 items"); }))
        << editor->toast()->message().toStdString();
    EXPECT_EQ(editor->state().document().items.size(), 3);
}

TEST_F(AnnotateWindowControllerTest, TheWindowsOwnDetectorsBlurADrawnFaceAndAnAddress)
{
    QImage image(900, 420, QImage::Format_RGB32);
    image.fill(QColor(120, 130, 140));
    {
        QPainter painter(&image);
        drawFace(painter, QRectF(620, 150, 100, 130));
        // A white strip gives the text the contrast of an ordinary page; the grey around it is
        // kept for the face.
        painter.fillRect(QRect(20, 30, 520, 44), Qt::white);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(22);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(30, 60, QStringLiteral("Write to jane.doe@example.com today"));
    }
    const QString path = folder.filePath(QStringLiteral("people.png"));
    ASSERT_TRUE(image.save(path));
    AnnotateWindowController* editor = open(path);
    ASSERT_TRUE(editor);

    editor->autoBlur(AutoBlurTarget::sensitiveText);
    // Waits for the beginning of the message only: that passes over the notice that recognition is
    // running, and a wrong count then fails on the next line with its text.
    ASSERT_TRUE(waitUntil([&] { return editor->toast()->message().startsWith(QStringLiteral("Blurred")); }))
        << editor->toast()->message().toStdString();
    EXPECT_EQ(editor->toast()->message(), QStringLiteral("Blurred 1 item"));
    ASSERT_EQ(editor->state().document().items.size(), 1);
    // The line starts at x 30 with its baseline at y 60, so this rectangle lies within the
    // address. An overlap is enough, since the exact box depends on how the text is recognized.
    EXPECT_TRUE(editor->state().document().items[0].rect().intersects(Rect(140, 40, 100, 20)));

    editor->autoBlur(AutoBlurTarget::faces);
    ASSERT_TRUE(waitUntil([&] { return editor->state().document().items.size() == 2; }))
        << editor->toast()->message().toStdString();
    // The middle of the drawn face: 620 + 100 / 2 and 150 + 130 / 2.
    EXPECT_TRUE(editor->state().document().items[1].rect().contains(Point{670, 215}));
    EXPECT_EQ(editor->toast()->message(), QStringLiteral("Blurred 1 face"));
}

TEST_F(AnnotateWindowControllerTest, AFailedDetectorIsReportedAndNothingIsBlurred)
{
    AnnotateWindowController::environment().detectors.analyzeText =
        [](QImage) -> QCoro::Task<std::expected<TextFindings, QString>> {
        co_return std::unexpected(QStringLiteral("No recognition data"));
    };
    AnnotateWindowController* editor = open(picture);
    ASSERT_TRUE(editor);
    editor->autoBlur(AutoBlurTarget::sensitiveText);
    // The detector's own words reach the user unchanged.
    ASSERT_TRUE(waitUntil([&] { return editor->toast()->message() == QStringLiteral("No recognition data"); }));
    EXPECT_TRUE(editor->state().document().items.empty());
    EXPECT_FALSE(editor->state().textBoxes()) << "unread lines are not taken for no lines";
}

TEST_F(AnnotateWindowControllerTest, CounterPromptOffersTheNextNumberAndSetsIt)
{
    AnnotateWindowController* editor = open(picture);
    ASSERT_TRUE(editor);
    // Three counters take the numbers 1 to 3, so the prompt has to offer 4. They stand at x 20, 60
    // and 100, with no size of their own.
    for (int i = 0; i < 3; ++i)
        editor->state().add(mark(Kind::counter, Rect(20 + 40 * i, 20, 0, 0)), false);
    editor->promptCounterNumber();
    auto* prompt = editor->window()->findChild<QInputDialog*>(QStringLiteral("counterPrompt"));
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->textValue(), QStringLiteral("4"));
    prompt->setTextValue(QStringLiteral("10"));
    prompt->accept();
    // The number typed is kept for the next counter to be placed, in place of the one that
    // counting would give.
    EXPECT_EQ(editor->state().nextCounterOverride(), 10);
}

TEST_F(AnnotateWindowControllerTest, PlacedPictureKeepsItsPointSizeWithinSixtyPercentOfTheCrop)
{
    AnnotateWindowController* editor = open(writePicture(folder.filePath(QStringLiteral("wide.png")), QSize(2000, 1000), 144));
    ASSERT_TRUE(editor);
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(Qt::yellow);
    editor->place(ImageFileIO::Loaded{.image = big, .pointScale = std::nullopt});
    ASSERT_EQ(editor->state().document().items.size(), 1);
    // The crop is the whole picture of 2000 × 1000, and 60 percent of it is 1200 × 600. The height
    // decides: 4000 × 3000 is divided by 5 to 800 × 600, and centring leaves (2000 - 800) / 2 =
    // 600 and (1000 - 600) / 2 = 200.
    EXPECT_EQ(editor->state().document().items[0].rect(), Rect(600, 200, 800, 600));
    // The placed picture comes selected and with the select tool in hand, ready to be moved or
    // resized.
    EXPECT_EQ(editor->state().tool(), EditorTool::select);
    EXPECT_EQ(editor->state().selection(), editor->state().document().items[0].id);
    editor->state().undo();
    EXPECT_TRUE(editor->state().document().items.empty());
}

} // namespace
