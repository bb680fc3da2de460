// ctest-labels: gui
#include "AnnotateEditor/AnnotateWindow.h"
#include "AnnotateEditor/AnnotateWindowController.h"
#include "AnnotateEditor/EditorState.h"
#include "AnnotateEditor/ImageFileIO.h"
#include "CaptureKit/OutsidePictures.h"
#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureHistory/HistoryPersistence.h"
#include "CaptureHistoryUI/HistoryOverlayController.h"
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Quillmark/Capture/CaptureCoordinator.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Capture/RememberedAreas.h"
#include "Quillmark/Recording/RecordingFiles.h"
#include "Quillmark/QuickAccess/HoverTrackingView.h"
#include "Quillmark/QuickAccess/PinController.h"
#include "Quillmark/QuickAccess/PinnedWindow.h"
#include "Quillmark/QuickAccess/QuickAccessController.h"
#include "Quillmark/Recording/RecordingSession.h"
#include "Quillmark/Selection/DesktopIconsController.h"
#include "Quillmark/Selection/ScrollingCaptureSession.h"
#include "Quillmark/Shared/ErrorAlert.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "RecordingKit/VideoEditor.h"
#include "RecordingKit/VideoEditorController.h"
#include "RecordingKit/VideoTrimBar.h"
#include "support/CompressedDrawing.h"
#include "support/DeclaredPictures.h"
#include "support/MediaProbe.h"
#include "support/ProcessMemory.h"
#include "support/ScriptedOverlay.h"
#include "support/ScrollingCaptureFakes.h"
#include "support/TestEnvironment.h"
#include "support/UmaskScope.h"
#include "support/EncodedPicture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QAbstractButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// Exercises CaptureCoordinator from a command to its results, with real settings, history, cards,
// pins and editors. The fixture puts a scripted overlay, scripted recordings and collecting
// callbacks into the coordinator's services, so sounds, toasts, errors and recording changes land
// in its fields. A test scripts the overlay's answer first, performs the command, and waits until
// the coordinator is idle or a result appears, since a flow can outlast the call that starts it.
// Recording tests build on the same fixture with a helper that leads up to a started session.
QString writeImage(const QString& path, QColor color = Qt::red)
{
    // Saving an image doesn't create folders, so the path to it is made first.
    QDir().mkpath(QFileInfo(path).path());
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(color);
    image.save(path, "PNG");
    return path;
}

// Googletest makes a new object of this class for each test, so the collected lists start empty.
// The defaults are shared by the process, and SetUp has to clean those by hand.
class CaptureCoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A remembered area left by an earlier test would be offered as the initial area in this
        // one, and "previous area" would find something to repeat.
        platform::Defaults::standard().remove(QString::fromLatin1(RememberedAreas::lastAreaKey));
        platform::Defaults::standard().remove(QString::fromLatin1(RememberedAreas::lastRecordingAreaKey));
        settings = std::make_unique<SettingsStore>(platform::Defaults::standard());
        settings->reset();
        coordinator = std::make_unique<CaptureCoordinator>(*settings, history);
        // The services belong to this coordinator and are changed in place. A coordinator made
        // later in a test starts with its own, without the scripted parts.
        CaptureServices& services = coordinator->services();
        overlay = std::make_unique<ScriptedOverlay>(services);
        recordings = std::make_unique<ScriptedRecordings>(services);
        services.playSound = [this](Sounds::Event event) { sounds.append(event); };
        services.beep = [this] { ++beeps; };
        services.toast = [this](const QString& message, const QString&) { toasts.append(message); };
        services.present = [this](const CaptureError& error) { errors.append(error); };
        services.askName = [](const QString& name) { return std::optional(name); };
        // chosenFile is read when the dialog would open, so a test can change it between commands;
        // left empty, it acts like a cancelled dialog.
        services.chooseImageFile = [this] { return chosenFile; };
        coordinator->onRecordingChange = [this](RecordingSession* session) { recordingChanges.append(session); };
    }

    void TearDown() override
    {
        // A flow still running uses the overlay, the settings and the callbacks, so it gets the
        // chance to end before any of them goes.
        waitUntil([this] { return !coordinator->isBusy(); });
        // Goes through a copy, because closing an editor takes it out of the live list that would
        // otherwise be walked.
        for (AnnotateWindowController* editor : std::vector(AnnotateWindowController::live()))
            editor->window()->closeNow();
        // Dropped here by hand, while the history, the settings and the lists its callbacks write
        // to all still exist.
        coordinator.reset();
    }

    // A failed assertion in a helper leaves only the helper: the test is marked as failed but goes
    // on with its next line.
    void waitIdle() { ASSERT_TRUE(waitUntil([this] { return !coordinator->isBusy(); })); }

    // Makes a real 40 by 30 picture in the private media folder, so the result counts as a capture
    // that hasn't been saved yet. It isn't added to the history; tests that need it there do that
    // themselves.
    CaptureMedia mediaInPrivateFolder(const QString& name)
    {
        const QString path = writeImage(HistoryPersistence::mediaFolder() + u'/' + name);
        return CaptureMedia(QUrl::fromLocalFile(path), QDateTime::currentDateTime(),
                            AppMetadata{.app = QStringLiteral("Editor"), .window = QStringLiteral("Doc"), .bundleID = {},
                                        .bundleURL = {}});
    }

    // The history and the settings are declared before the coordinator that refers to them, so
    // they are also destroyed after it.
    CaptureHistoryStore history;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<CaptureCoordinator> coordinator;
    std::unique_ptr<ScriptedOverlay> overlay;
    std::unique_ptr<ScriptedRecordings> recordings;
    QList<Sounds::Event> sounds;
    int beeps = 0;
    QStringList toasts;
    QList<CaptureError> errors;
    QList<RecordingSession*> recordingChanges;
    std::optional<QString> chosenFile;
};

TEST_F(CaptureCoordinatorTest, SecondCaptureCommandWhileSelectionIsOpenIsDropped)
{
    // Keeps the selection open until release(), which gives the commands below something to
    // collide with.
    overlay->hold();
    coordinator->perform(AppCommand::captureArea);
    ASSERT_TRUE(waitUntil([this] { return overlay->isOpen(); }));
    coordinator->perform(AppCommand::captureWindow);
    coordinator->perform(AppCommand::allInOne);
    coordinator->perform(AppCommand::captureText);
    // Area, window, all-in-one and text were asked for, yet only the first reached the overlay.
    // The others are dropped, not queued, or they would show up after the release.
    EXPECT_EQ(overlay->requests().size(), 1);
    overlay->release();
    waitIdle();

    // No answer was scripted, so the release ended the selection as a cancel; the next command has
    // to get through again.
    coordinator->perform(AppCommand::captureWindow);
    ASSERT_TRUE(waitUntil([this] { return overlay->requests().size() == 2; }));
    EXPECT_TRUE(overlay->requests()[1].windowMode);
    EXPECT_TRUE(sounds.isEmpty()) << "a cancelled selection is silent";
}

TEST_F(CaptureCoordinatorTest, RememberedAreaIsOfferedOnlyToAreaAndAllInOneSelections)
{
    const Rect remembered(10, 20, 300, 200);
    RememberedAreas::setLastArea(platform::Defaults::standard(), remembered);
    const struct {
        AppCommand command;
        SelectionPurpose purpose;
        std::optional<Rect> initialArea;
    } cases[] = {
        {AppCommand::captureArea, SelectionPurpose::screenshot, remembered},
        {AppCommand::allInOne, SelectionPurpose::allInOne, remembered},
        {AppCommand::captureWindow, SelectionPurpose::screenshot, std::nullopt},
        {AppCommand::captureText, SelectionPurpose::text, std::nullopt},
        {AppCommand::scrollingCapture, SelectionPurpose::scrolling, std::nullopt},
    };
    // No row scripts an answer, so every selection ends as a cancel. A cancel leaves the
    // remembered area alone, and so all rows start from the same one.
    for (const auto& c : cases) {
        // Counted before the command, so that back() below is known to be this row's request and
        // not the one before it.
        const qsizetype before = overlay->requests().size();
        coordinator->perform(c.command);
        waitIdle();
        ASSERT_EQ(overlay->requests().size(), before + 1) << AppCommands::rawValue(c.command).toStdString();
        const auto& request = overlay->requests().back();
        EXPECT_EQ(request.purpose, c.purpose);
        EXPECT_EQ(request.options.initialArea, c.initialArea) << AppCommands::rawValue(c.command).toStdString();
    }

    // The stored area is still there; with the setting off it just isn't offered.
    settings->modify([](CaptureSettings& s) { s.rememberLastSelection = false; });
    coordinator->perform(AppCommand::captureArea);
    waitIdle();
    EXPECT_EQ(overlay->requests().back().options.initialArea, std::nullopt);
}

TEST_F(CaptureCoordinatorTest, OutcomesUpdateTheRememberedAreaExceptCancelAndFullscreen)
{
    auto& defaults = platform::Defaults::standard();
    const Rect first(0, 0, 50, 60);
    RememberedAreas::setLastArea(defaults, first);

    coordinator->perform(AppCommand::captureArea); // cancelled
    waitIdle();
    EXPECT_EQ(RememberedAreas::lastArea(defaults), first);

    // This rectangle differs from the remembered one, so storing it by mistake would show in the
    // next check.
    overlay->answer(SelectionOutcome::allInOne(AllInOneAction::fullscreen, Rect(0, 0, 800, 600)));
    coordinator->perform(AppCommand::allInOne);
    waitIdle();
    EXPECT_EQ(RememberedAreas::lastArea(defaults), first);

    // The timer's countdown is cancelled: the area is remembered all the same.
    coordinator->services().countdown = [](int, Rect, std::function<void()>, std::function<bool()>) -> QCoro::Task<bool> {
        co_return false;
    };
    const Rect timed(5, 6, 70, 80);
    overlay->answer(SelectionOutcome::allInOne(AllInOneAction::timer, timed));
    coordinator->perform(AppCommand::allInOne);
    waitIdle();
    EXPECT_EQ(RememberedAreas::lastArea(defaults), timed);
}

TEST_F(CaptureCoordinatorTest, PreviousAreaWithoutRememberedAreaOpensTheAreaSelection)
{
    // SetUp removed the remembered area, so there is nothing to repeat and the command turns into
    // a normal area selection.
    coordinator->perform(AppCommand::capturePreviousArea);
    waitIdle();
    ASSERT_EQ(overlay->requests().size(), 1);
    EXPECT_EQ(overlay->requests()[0].purpose, SelectionPurpose::screenshot);
    EXPECT_FALSE(overlay->requests()[0].windowMode);
}

TEST_F(CaptureCoordinatorTest, AfterCaptureRunsHistoryClipboardCardPinEditorInOrder)
{
    const CaptureMedia media = mediaInPrivateFolder(QStringLiteral("order.png"));
    QStringList steps;
    // The context object of the four connections. It is declared after steps and so destroyed
    // before it, which cuts the connections while the list they write to still exists.
    QObject listener;
    // Folds repeats in a row into one entry: two history signals give one "history". A step that
    // came back after another one would still be listed twice and break the comparison.
    const auto step = [&](const char* name) {
        if (steps.isEmpty() || steps.back() != QLatin1String(name))
            steps << QString::fromLatin1(name);
    };
    QObject::connect(&history, &CaptureHistoryStore::allMediaChanged, &listener, [&] { step("history"); });
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &listener, [&] { step("clipboard"); });
    QObject::connect(&coordinator->quickAccess(), &QuickAccessController::mediaShown, &listener, [&] { step("card"); });
    QObject::connect(&coordinator->pins(), &PinController::pinned, &listener, [&] { step("pin"); });
    const std::size_t editorsBefore = AnnotateWindowController::live().size();
    bool signInOpened = false;
    // The upload flag is on while nobody is signed in. This callback would notice if the automatic
    // upload led to the sign-in page, as the card's upload button does.
    coordinator->openCloudSettings = [&] { signInOpened = true; };

    coordinator->afterCapture(media, AfterCaptureActions{.showQuickAccess = true, .copyToClipboard = true, .save = false,
                                                         .openEditor = true, .pin = true, .upload = true});
    ASSERT_EQ(AnnotateWindowController::live().size(), editorsBefore + 1);
    // No signal is watched for the editor. Its window must be there when afterCapture returns,
    // which was checked just above, and its name is then added by hand.
    steps << "editor";
    EXPECT_EQ(steps, (QStringList{"history", "clipboard", "card", "pin", "editor"}));
    EXPECT_EQ(AnnotateWindowController::live().back()->imageURL(), media.url);
    EXPECT_EQ(history.allMedia().front(), media);
    EXPECT_FALSE(signInOpened) << "a signed-out upload asks nothing";
    // The automatic copy is silent, while the copy button on a card plays the sound.
    EXPECT_FALSE(sounds.contains(Sounds::Event::copy));
}

TEST_F(CaptureCoordinatorTest, AfterCaptureWithEveryFlagOffOnlyRecordsTheCapture)
{
    const CaptureMedia media = mediaInPrivateFolder(QStringLiteral("quiet.png"));
    // A default AfterCaptureActions has every flag off. The history entry isn't one of the flags,
    // so it is made all the same.
    coordinator->afterCapture(media, AfterCaptureActions{});
    EXPECT_EQ(history.allMedia(), QList<CaptureMedia>{media});
    EXPECT_TRUE(coordinator->quickAccess().cardMedia().isEmpty());
    EXPECT_TRUE(coordinator->pins().windows().isEmpty());
}

TEST_F(CaptureCoordinatorTest, SavingACardMovesItIntoTheSaveFolderUnderAFreeName)
{
    QTemporaryDir root;
    const QString saveFolder = root.filePath(QStringLiteral("new/Shots"));
    settings->modify([&](CaptureSettings& s) { s.saveFolder = QUrl::fromLocalFile(saveFolder); });
    // Takes the name before the capture arrives. It is blue where the capture is red, so an
    // overwrite would show in the pixel read below.
    writeImage(saveFolder + QStringLiteral("/Shot.png"), Qt::blue);
    const CaptureMedia media = mediaInPrivateFolder(QStringLiteral("Shot.png"));
    // A second entry, so the checks can tell that the saved capture's entry was replaced and no
    // third one was added.
    history.add(mediaInPrivateFolder(QStringLiteral("other.png")));
    history.add(media);
    EXPECT_FALSE(coordinator->isSaved(media));

    // Returns the media as it is after the move, or nothing when the move failed. The old value
    // keeps a path where no file is left.
    const auto moved = coordinator->quickAccess().actions.save(media);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->url.toLocalFile(), saveFolder + QStringLiteral("/Shot (2).png"));
    EXPECT_FALSE(QFileInfo::exists(media.url.toLocalFile()));
    EXPECT_EQ(QImage(saveFolder + QStringLiteral("/Shot.png")).pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(history.allMedia().size(), 2);
    EXPECT_EQ(history.allMedia().front(), *moved);
    EXPECT_EQ(moved->creationDate, media.creationDate);
    EXPECT_EQ(moved->appMetadata, media.appMetadata);
    EXPECT_TRUE(coordinator->quickAccess().actions.isSaved(*moved));
}

TEST_F(CaptureCoordinatorTest, ACardSavedToTheDesktopFollowsTheUmaskLikeAFileMadeThere)
{
    const QString desktop = QDir::homePath() + QStringLiteral("/Desktop");
    settings->modify([&](CaptureSettings& s) { s.saveFolder = QUrl::fromLocalFile(desktop); });
    const struct {
        mode_t umask;
        // A new file starts from 0666 with the umask's bits taken away: 022 leaves 0644, and 027
        // leaves 0640.
        mode_t mode;
    } cases[] = {{022, 0644}, {027, 0640}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        test::UmaskScope umask(c.umask);
        // The number goes into the name in decimal, 022 as 18 and 027 as 23, so the two rows don't
        // compete for one file name on the desktop.
        const CaptureMedia media = mediaInPrivateFolder(QStringLiteral("Shot %1.png").arg(c.umask));
        // As private as every capture waiting in the media folder.
        ASSERT_TRUE(QFile::setPermissions(media.url.toLocalFile(), QFile::ReadOwner | QFile::WriteOwner));
        history.add(media);
        const auto moved = coordinator->quickAccess().actions.save(media);
        ASSERT_TRUE(moved);
        EXPECT_EQ(QFileInfo(moved->url.toLocalFile()).path(), desktop);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(moved->url.toLocalFile()).constData(), &info), 0);
        // The mask leaves out the file type bits that stat reports in the same field.
        EXPECT_EQ(info.st_mode & 0777, c.mode);
    }
}

TEST_F(CaptureCoordinatorTest, SavingIntoAFolderThatCannotExistShowsTheErrorAndKeepsTheItem)
{
    QTemporaryDir root;
    // An ordinary file stands where the folder's parent would have to be. Making the folder then
    // fails for every user, root included, which missing permissions wouldn't guarantee.
    const QString blocker = writeImage(root.filePath(QStringLiteral("file.png")));
    settings->modify([&](CaptureSettings& s) { s.saveFolder = QUrl::fromLocalFile(blocker + QStringLiteral("/sub")); });
    const CaptureMedia media = mediaInPrivateFolder(QStringLiteral("kept.png"));
    history.add(media);

    EXPECT_FALSE(coordinator->quickAccess().actions.save(media));
    ASSERT_EQ(errors.size(), 1);
    // This failure isn't about a permission, so the alert must not send the user to the privacy
    // settings.
    EXPECT_FALSE(ErrorAlert::offersPrivacySettings(errors[0]));
    // A failed save changes neither the entry nor the file: the history still points to where the
    // picture really is.
    EXPECT_EQ(history.allMedia(), QList<CaptureMedia>{media});
    EXPECT_TRUE(QFileInfo::exists(media.url.toLocalFile()));
}

// Saving is not capturing: its alert says what failed, and why, in the interface language, without
// the system's own words. Copying the same lost file puts what is left of it on the clipboard
// quietly.
TEST_F(CaptureCoordinatorTest, AlertsOfSavingNameWhatFailedInTheInterfaceLanguageAndCopyingRaisesNone)
{
    // Also when an assertion ends the test early: the tests after it read English.
    const auto restoreLanguage =
        qScopeGuard([] { platform::Defaults::standard().remove(QString::fromLatin1(L10n::defaultsKey)); });
    QTemporaryDir root;
    settings->modify([&](CaptureSettings& s) { s.saveFolder = QUrl::fromLocalFile(root.path()); });
    const struct {
        AppLanguage language;
        const char* saveTitle;
        const char* saveMessage;
    } cases[] = {
        {AppLanguage::en, "Save failed", "“gone.png” couldn’t be moved to %1: the file is no longer there."},
        {AppLanguage::uk, "Не вдалося зберегти", "Не вдалося перемістити «gone.png» до %1: файлу там уже немає."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.language));
        L10n::setLanguage(c.language);
        const CaptureMedia media = mediaInPrivateFolder(QStringLiteral("gone.png"));
        history.add(media);
        // The file goes after the history has recorded it, so the entry is still valid when the
        // move finds nothing to move.
        ASSERT_TRUE(QFile::remove(media.url.toLocalFile()));
        // Cleared for each language, so the count of one below belongs to this row's save alone.
        errors.clear();
        EXPECT_FALSE(coordinator->quickAccess().actions.save(media));
        // Tries to copy the same lost file. The error count checked next would be two if copying
        // raised an alert as well.
        coordinator->historyOverlay().services.copy(media);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0].title, QString::fromUtf8(c.saveTitle));
        EXPECT_EQ(errors[0].message, QString::fromUtf8(c.saveMessage).arg(root.path()));
    }
}

TEST_F(CaptureCoordinatorTest, IsSavedComparesWholePathComponents)
{
    const QString media = HistoryPersistence::mediaFolder();
    // No file is made here, so the answers come from the paths alone. "/./" and "/../media/" lead
    // back into the media folder and count as not saved. "media-old/a.png" and "mediax.png" only
    // begin with the same letters and count as saved.
    const struct {
        QString path;
        bool saved;
    } cases[] = {
        {media + QStringLiteral("/a.png"), false},
        {media + QStringLiteral("/./a.png"), false},
        {media + QStringLiteral("/../media/a.png"), false},
        {media + QStringLiteral("-old/a.png"), true},
        {media + QStringLiteral("x.png"), true},
        {QDir::homePath() + QStringLiteral("/Desktop/a.png"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(coordinator->isSaved(CaptureMedia(QUrl::fromLocalFile(c.path), QDateTime::currentDateTime())),
                  c.saved)
            << c.path.toStdString();
}

TEST_F(CaptureCoordinatorTest, AMessageAboutAPermissionOffersThePrivacySettings)
{
    // The words decide, not an error code: the match ignores case, as "PERMISSION" shows, and
    // covers two forms of the Ukrainian word.
    const struct {
        const char* message;
        bool offered;
    } cases[] = {
        {"Screen Recording permission is needed.", true},
        {"PERMISSION denied", true},
        {"Потрібен дозвіл на запис екрана.", true},
        {"Дозволу немає.", true},
        {"The selected area is empty.", false},
        {"Вибрана область порожня.", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorAlert::offersPrivacySettings(CaptureError(QString::fromUtf8(c.message))), c.offered) << c.message;
}

TEST_F(CaptureCoordinatorTest, ThePrivacyButtonOpensTheFirstInstalledSettingsPanel)
{
    const struct {
        QStringList installed;
        QStringList command;
    } cases[] = {
        {{"gnome-control-center", "systemsettings"}, {"/bin/gnome-control-center", "privacy"}},
        {{"systemsettings5"}, {"/bin/systemsettings5"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        // The lookup is handed in, so the result doesn't depend on what this machine has
        // installed. It answers with a path for a known program and an empty string for others.
        // With both panels present GNOME's comes first; with none the command is empty.
        const QStringList command = ErrorAlert::privacySettingsCommand(
            [&](const QString& program) { return c.installed.contains(program) ? QStringLiteral("/bin/") + program : QString(); });
        EXPECT_EQ(command, c.command) << c.installed.join(u' ').toStdString();
    }
}

TEST_F(CaptureCoordinatorTest, StripCopiesAnExistingLinkAndSendsSignedOutUsersToSettings)
{
    CaptureMedia linked = mediaInPrivateFolder(QStringLiteral("linked.png"));
    linked.cloudURL = QUrl(QStringLiteral("https://share.example/abc"));
    int settingsOpened = 0;
    coordinator->openCloudSettings = [&] { ++settingsOpened; };

    bool copied = false;
    // The lambda captures nothing and takes everything as parameters. The closure is a temporary
    // that is gone after this statement, while the coroutine may still be suspended. Parameters
    // live in the coroutine's own frame, so the media is passed by value, and the references point
    // to objects that outlast the wait.
    [](auto& strip, CaptureMedia m, bool& result) -> QCoro::Task<> {
        // Named before awaiting: g++ 12 destroys a temporary inside a co_await expression twice.
        auto copying = strip.copyLink(m, [](double) {});
        result = co_await copying;
    }(coordinator->historyOverlay(), linked, copied);
    ASSERT_TRUE(waitUntil([&] { return copied; }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://share.example/abc"));
    // Comparing the whole list also proves that the link was copied once, with no other sound
    // around it.
    EXPECT_EQ(sounds, QList<Sounds::Event>{Sounds::Event::copy});
    EXPECT_EQ(settingsOpened, 0);

    // Starts as true, so that the false expected below must have been written by the coroutine.
    bool unlinkedResult = true;
    // The expected result is false, which can't be waited for as in the first half. A separate
    // flag tells when the coroutine has finished.
    bool done = false;
    [](auto& strip, CaptureMedia m, bool& result, bool& finished) -> QCoro::Task<> {
        auto copying = strip.copyLink(m, [](double) {});
        result = co_await copying;
        finished = true;
    }(coordinator->historyOverlay(), mediaInPrivateFolder(QStringLiteral("plain.png")), unlinkedResult, done);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(unlinkedResult);
    EXPECT_EQ(settingsOpened, 1);
}

TEST_F(CaptureCoordinatorTest, EditorSavesAddNewFilesAndRefreshTheCard)
{
    const CaptureMedia media = mediaInPrivateFolder(QStringLiteral("edited.png"));
    history.add(media);
    coordinator->quickAccess().show(media);
    coordinator->quickAccess().actions.annotate(media);
    ASSERT_FALSE(AnnotateWindowController::live().empty());
    AnnotateWindowController& editor = *AnnotateWindowController::live().back();
    ASSERT_EQ(editor.imageURL(), media.url);

    editor.bottomBarPin();
    // The window opened from the editor is a pin like any other and is listed with the
    // coordinator's pins.
    ASSERT_EQ(coordinator->pins().windows().size(), 1);
    EXPECT_TRUE(coordinator->pins().windows()[0]->look().roundedCorners);

    // Save As to a new name records the new file and keeps the window open.
    editor.state().add(Annotation::make(Annotation::Kind::rectangle, Rect(2, 2, 6, 6), AnnotationStyle{}), false);
    const QString renamed = HistoryPersistence::mediaFolder() + QStringLiteral("/renamed.png");
    editor.saveAs();
    // The panel is found as a child of the editor's window, so saveAs() must have returned with
    // the dialog still open.
    auto* panel = editor.window()->findChild<QFileDialog*>();
    ASSERT_TRUE(panel);
    panel->selectFile(renamed);
    // QFileDialog makes accept() protected, while it is public in QDialog. The call is virtual, so
    // the cast still ends up in the file dialog's own version.
    static_cast<QDialog*>(panel)->accept();
    ASSERT_TRUE(waitUntil([&] { return history.allMedia().size() == 2; }));
    EXPECT_EQ(history.allMedia().front().url, QUrl::fromLocalFile(renamed));
    // The card shown for the original now stands for the newly written file, so its buttons act on
    // that one.
    EXPECT_EQ(coordinator->quickAccess().cardMedia().back().url, QUrl::fromLocalFile(renamed));

    // Done writes over the capture itself, which is already in the history.
    editor.state().add(Annotation::make(Annotation::Kind::ellipse, Rect(1, 1, 5, 5), AnnotationStyle{}), false);
    editor.done();
    EXPECT_TRUE(waitUntil([] { return AnnotateWindowController::live().empty(); }));
    // Two entries, the capture and the file from Save As: writing over a file that is already
    // listed adds no third.
    EXPECT_EQ(history.allMedia().size(), 2);
}

TEST_F(CaptureCoordinatorTest, AVideoTrimmedInTheEditorIsListedWithItsNewLength)
{
    QDir().mkpath(HistoryPersistence::mediaFolder());
    const QString path = HistoryPersistence::mediaFolder() + QStringLiteral("/trimmed.mp4");
    // A real clip of 17 seconds is generated, since the editor has to load it and export a part of
    // it.
    ASSERT_TRUE(makeMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc=size=160x120:rate=15:duration=17"), QStringLiteral("-c:v"),
                           QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path}));
    CaptureMedia media(QUrl::fromLocalFile(path), QDateTime::currentDateTime(), std::nullopt, QStringLiteral("0:17"));
    history.add(media);
    // Uploaded while the editor was open: the link stays with the record.
    CaptureMedia uploaded = media;
    uploaded.cloudURL = QUrl(QStringLiteral("https://example.invalid/v/1"));
    // The editor is opened with the media as it was before the link. The update on the next line
    // reaches only the history, so the two now differ.
    coordinator->editVideo(media);
    history.update(uploaded);
    ASSERT_FALSE(VideoEditor::controllers().isEmpty());
    VideoEditorController* editor = VideoEditor::controllers().back();
    // The bar's duration stays at zero until the clip has loaded, and a trim range means nothing
    // before that.
    ASSERT_TRUE(waitUntil([&] { return editor->findChild<VideoTrimBar*>(QStringLiteral("trimBar"))->duration() > 0; }));
    editor->trim();
    // From 2 to 12.2 seconds leaves 10.2 seconds, which the history shows as 0:10.
    editor->findChild<VideoTrimBar*>(QStringLiteral("trimBar"))->setTrim(2, 12.2);
    editor->trim();
    editor->save();
    // Exporting encodes video, which can take far longer than the other waits, hence the limit of
    // a minute.
    ASSERT_TRUE(waitUntil([&] { return !editor->isExporting(); }, std::chrono::seconds(60)));

    ASSERT_EQ(history.allMedia().size(), 1);
    EXPECT_EQ(history.allMedia().front().duration, QStringLiteral("0:10"));
    // Saving must change the length on the history's current record. Writing back the copy the
    // editor was opened with would lose the link.
    EXPECT_EQ(history.allMedia().front().cloudURL, uploaded.cloudURL);
    editor->close();
}

// A GIF made of a part of a recording is listed with the GIF's own length, not the recording's.
TEST_F(CaptureCoordinatorTest, AGIFExportedFromTheEditorIsListedWithItsOwnLength)
{
    QDir().mkpath(HistoryPersistence::mediaFolder());
    const QString path = HistoryPersistence::mediaFolder() + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(makeMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc=size=160x120:rate=15:duration=8"), QStringLiteral("-c:v"),
                           QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path}));
    const CaptureMedia media(QUrl::fromLocalFile(path), QDateTime::currentDateTime(), std::nullopt, QStringLiteral("0:08"));
    history.add(media);
    coordinator->editVideo(media);
    ASSERT_FALSE(VideoEditor::controllers().isEmpty());
    VideoEditorController* editor = VideoEditor::controllers().back();
    auto* trimBar = editor->findChild<VideoTrimBar*>(QStringLiteral("trimBar"));
    ASSERT_TRUE(waitUntil([&] { return trimBar->duration() > 0; }));
    editor->trim();
    // A part from 2 to 5 seconds makes a GIF of 3 seconds out of a clip of 8.
    trimBar->setTrim(2, 5);
    editor->trim();
    // Index 1 is the GIF entry of the format list, as the clip.gif checked below shows.
    editor->findChild<QComboBox*>(QStringLiteral("formatPopup"))->setCurrentIndex(1);
    editor->save();
    ASSERT_TRUE(waitUntil([&] { return !editor->isExporting(); }, std::chrono::seconds(60)));

    // A GIF is a new file beside the recording, so the history grows by one, unlike after a trim
    // saved over the clip itself.
    ASSERT_EQ(history.allMedia().size(), 2);
    const CaptureMedia& gif = history.allMedia().front();
    EXPECT_EQ(gif.url.fileName(), QStringLiteral("clip.gif"));
    EXPECT_EQ(gif.duration, QStringLiteral("0:03"));
    EXPECT_EQ(history.allMedia().back().duration, QStringLiteral("0:08")) << "the recording keeps its own";
    editor->close();
}

TEST_F(CaptureCoordinatorTest, CardButtonsReachTheEditorPinsCloudAndSaveFolder)
{
    QTemporaryDir root;
    settings->modify([&](CaptureSettings& s) { s.saveFolder = QUrl::fromLocalFile(root.filePath(QStringLiteral("Saved"))); });
    QuickAccessController& cards = coordinator->quickAccess();
    // Shows the card anew before each click, since the button pressed last may have closed it. The
    // hover state is set by hand because no pointer moves over the card here.
    const auto click = [&](const CaptureMedia& media, const char* button) {
        cards.show(media);
        HoverTrackingView& card = *cards.panels().front();
        card.model().setHovering(true);
        QTest::mouseClick(card.findChild<QAbstractButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    };
    int settingsOpened = 0;
    coordinator->openCloudSettings = [&] { ++settingsOpened; };

    const CaptureMedia shot = mediaInPrivateFolder(QStringLiteral("card.png"));
    history.add(shot);
    click(shot, "annotate");
    EXPECT_EQ(AnnotateWindowController::live().back()->imageURL(), shot.url);
    click(shot, "pin");
    ASSERT_EQ(coordinator->pins().windows().size(), 1);
    EXPECT_EQ(coordinator->pins().windows()[0]->image().size(), QSize(40, 30));
    click(shot, "upload");
    // Pressing the button is a direct request, so it opens the settings, where the automatic
    // upload after a capture stays quiet.
    EXPECT_EQ(settingsOpened, 1) << "signed out: the upload leads to signing in";
    EXPECT_EQ(cards.panels().size(), 1);
    // The upload left its card open. It is closed by hand, so the next click starts without an old
    // card for the same picture.
    cards.panels().front()->model().perform(QuickAccessCardModel::Action::close);

    click(shot, "copy");
    EXPECT_TRUE(sounds.contains(Sounds::Event::copy));
    click(shot, "save");
    EXPECT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("Saved/card.png"))));
    EXPECT_FALSE(QFileInfo::exists(shot.url.toLocalFile()));
    EXPECT_EQ(history.allMedia().front().url, QUrl::fromLocalFile(root.filePath(QStringLiteral("Saved/card.png"))));
    // The list of closed cards has to hold the new place of the file; restoring from the old path
    // would find nothing there.
    EXPECT_EQ(cards.recentlyClosed().back().url, history.allMedia().front().url);
}

TEST_F(CaptureCoordinatorTest, CardCallbacksAnswerTheirFallbacksOnceTheCoordinatorIsGone)
{
    // A copy of the callbacks, which outlives the coordinator they belong to. They must notice
    // that it is gone and not reach into it.
    const QuickAccessController::Actions actions = coordinator->quickAccess().actions;
    const CaptureMedia media = mediaInPrivateFolder(QStringLiteral("late.png"));
    coordinator.reset();
    // The fallbacks are fixed answers: the media counts as saved, nothing can be uploaded, and a
    // save returns nothing.
    EXPECT_TRUE(actions.isSaved(media));
    EXPECT_FALSE(actions.canUpload());
    EXPECT_FALSE(actions.save(media));
    // TearDown asks the coordinator whether it is busy, so there has to be one again.
    coordinator = std::make_unique<CaptureCoordinator>(*settings, history);
}

TEST_F(CaptureCoordinatorTest, ImmediateCommandsWorkAndBeepWhenThereIsNothingToUse)
{
    // Text alone gives the two clipboard commands no picture, and no card has been closed yet.
    // Each of the three commands below therefore beeps once.
    QGuiApplication::clipboard()->setText(QStringLiteral("only text"));
    coordinator->perform(AppCommand::pinFromClipboard);
    coordinator->perform(AppCommand::restoreRecentlyClosed);
    const qsizetype historyBefore = history.allMedia().size();
    coordinator->perform(AppCommand::openFromClipboard);
    EXPECT_EQ(beeps, 3);
    // Opening from the clipboard records a capture when it finds a picture; when it finds none it
    // must leave no entry behind.
    EXPECT_EQ(history.allMedia().size(), historyBefore);

    // Toggled twice, so the test ends with the desktop icons shown again.
    coordinator->perform(AppCommand::toggleDesktopIcons);
    EXPECT_TRUE(coordinator->desktopIcons().isHidden());
    coordinator->perform(AppCommand::toggleDesktopIcons);
    EXPECT_FALSE(coordinator->desktopIcons().isHidden());
    coordinator->perform(AppCommand::openHistory);
    EXPECT_TRUE(coordinator->historyOverlay().isOpen());
    coordinator->perform(AppCommand::openHistory);
    EXPECT_FALSE(coordinator->historyOverlay().isOpen());

    const CaptureMedia closed = mediaInPrivateFolder(QStringLiteral("closed.png"));
    // Put into the list directly, which spares the test from showing and closing a card first.
    coordinator->quickAccess().recentlyClosed().append(closed);
    coordinator->perform(AppCommand::restoreRecentlyClosed);
    EXPECT_EQ(coordinator->quickAccess().cardMedia().front(), closed);
    // Restoring takes the entry out of the list, so a second restore wouldn't bring the same card
    // again.
    EXPECT_TRUE(coordinator->quickAccess().recentlyClosed().isEmpty());

    coordinator->perform(AppCommand::openSettings);
    // Immediate commands don't occupy the coordinator, so none of the above would cause a capture
    // command to be dropped.
    EXPECT_FALSE(coordinator->isBusy());
}

TEST_F(CaptureCoordinatorTest, ClipboardImageBecomesAPngInMediaAndOpensInTheEditor)
{
    // The chosen format is JPEG and so is the offered picture, yet the file must come out as PNG:
    // a clipboard picture doesn't follow the format setting.
    settings->modify([](CaptureSettings& s) { s.imageFormat = ImageFormat::jpg; });
    // As another program offers it: the offscreen clipboard never says a picture is ours.
    const QByteArray jpeg = test::encodedPicture(QSize(64, 48), Qt::green, "JPEG");
    auto* offered = new QMimeData;
    offered->setData(QStringLiteral("image/jpeg"), jpeg);
    // The clipboard takes ownership of the data object, so it isn't deleted here.
    QGuiApplication::clipboard()->setMimeData(offered);

    coordinator->perform(AppCommand::openFromClipboard);
    ASSERT_EQ(history.allMedia().size(), 1);
    const CaptureMedia media = history.allMedia().front();
    EXPECT_EQ(QFileInfo(media.url.toLocalFile()).absolutePath(), HistoryPersistence::mediaFolder());
    EXPECT_TRUE(media.url.toLocalFile().endsWith(QStringLiteral(".png")));
    EXPECT_EQ(QImage(media.url.toLocalFile()).size(), QSize(64, 48));
    EXPECT_FALSE(media.appMetadata);
    EXPECT_EQ(AnnotateWindowController::live().back()->imageURL(), media.url);
    EXPECT_TRUE(coordinator->quickAccess().cardMedia().isEmpty());
    // In Qt's permission flags the two low hex digits are other (0x0007) and group (0x0070). None
    // of them set means that only the owner gets into the folder.
    EXPECT_EQ(QFileInfo(HistoryPersistence::mediaFolder()).permissions() & 0x0077, 0);
    EXPECT_TRUE(sounds.isEmpty());
}

TEST_F(CaptureCoordinatorTest, FilesArePinnedAndOpenedOnlyWhenTheyDecode)
{
    QTemporaryDir root;
    const QString good = writeImage(root.filePath(QStringLiteral("good.png")));
    const QString broken = root.filePath(QStringLiteral("broken.png"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A correct PNG signature with nothing usable behind it: a check of the name or the first
    // bytes would accept this file, and only decoding turns it down.
    file.write("\x89PNG\r\n\x1a\n not really");
    file.close();

    chosenFile = broken;
    coordinator->perform(AppCommand::pinFromFile);
    EXPECT_TRUE(coordinator->pins().windows().isEmpty());
    chosenFile = good;
    coordinator->perform(AppCommand::pinFromFile);
    EXPECT_EQ(coordinator->pins().windows().size(), 1);

    // Asks for a file as well, and chosenFile still names the good picture.
    coordinator->perform(AppCommand::openAnnotate);
    EXPECT_EQ(AnnotateWindowController::live().back()->imageURL().toLocalFile(), good);
    EXPECT_TRUE(history.allMedia().isEmpty()) << "a file opened from disk is not a capture";
}

// A drawing, compressed, under a picture's name: a vector reader would take seconds and hundreds of
// megabytes merely to size it. Each door judges it from its headers instead.
TEST_F(CaptureCoordinatorTest, ACompressedDrawingNamedPngIsRefusedAtOnceByEveryDoor)
{
    QTemporaryDir root;
    const QByteArray drawing = compressedDrawing(600'000);
    const QString path = root.filePath(QStringLiteral("drawing.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(drawing) == drawing.size());
    file.close();
    // The same bytes go onto the clipboard under a picture's type, so both the name of the file
    // and the declared type are wrong about the content.
    auto* foreign = new QMimeData;
    foreign->setData(QStringLiteral("image/png"), drawing);
    QGuiApplication::clipboard()->setMimeData(foreign);
    chosenFile = path;

    ASSERT_TRUE(resetPeakResidentMemory());
    // Read right after the reset, so the difference taken later is what the calls below added to
    // the peak and not what earlier tests used.
    const qint64 residentBefore = memoryFigureKB("VmHWM");
    QElapsedTimer clock;
    clock.start();
    coordinator->perform(AppCommand::pinFromFile);
    coordinator->pinImageFile(path);
    coordinator->perform(AppCommand::pinFromClipboard);
    coordinator->perform(AppCommand::openFromClipboard);
    coordinator->addQuickAccessOverlay(path);
    EXPECT_LT(clock.elapsed(), 2000) << "milliseconds for all five";
    if (residentMemoryIsMeaningful) {
        // The figures are in kB and the limit is in bytes. Growing by less than one picture of the
        // largest allowed size shows that the drawing wasn't unpacked in full.
        EXPECT_LT((memoryFigureKB("VmHWM") - residentBefore) * 1024, OutsidePictures::decodedSizeLimit());
    }

    EXPECT_TRUE(coordinator->pins().windows().isEmpty());
    EXPECT_TRUE(coordinator->quickAccess().cardMedia().isEmpty());
    EXPECT_TRUE(history.allMedia().isEmpty());
    // Of the five calls only the two that read the clipboard beep. The other three refuse the file
    // without a beep.
    EXPECT_EQ(beeps, 2) << "the clipboard's two commands found no picture";
    // The counterpart to the refusals: the same call with a real picture must still make a card.
    coordinator->addQuickAccessOverlay(writeImage(root.filePath(QStringLiteral("picture.png"))));
    EXPECT_EQ(coordinator->quickAccess().cardMedia().size(), 1) << "a picture still comes through";
}

// Another program asks for a card for a file that is no picture, and the user allowed it: the
// refusal is said in the editor's own words.
TEST_F(CaptureCoordinatorTest, ACardForAFileThatIsNoPictureSaysItCannotBeOpened)
{
    // Runs also when an assertion ends the test early, so the tests after this one read English
    // again.
    const auto language =
        qScopeGuard([] { platform::Defaults::standard().remove(QString::fromLatin1(L10n::defaultsKey)); });
    L10n::setLanguage(AppLanguage::uk);
    QTemporaryDir root;
    // The name says picture and the content is plain text, so the refusal has to come from the
    // content.
    const QString notes = root.filePath(QStringLiteral("notes.png"));
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("plain text") > 0);
    file.close();

    coordinator->addQuickAccessOverlay(notes);
    EXPECT_TRUE(coordinator->quickAccess().cardMedia().isEmpty());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.front().message, QStringLiteral("Не вдається відкрити notes.png."));
    EXPECT_EQ(errors.front().title, QStringLiteral("Додати на панель швидкого доступу")) << "nothing was captured";
    // Loads the same file the way the editor does and compares the two messages, so a change of
    // wording in one place alone is noticed.
    const auto editor = ImageFileIO::load(notes);
    ASSERT_FALSE(editor);
    EXPECT_EQ(errors.front().message, editor.error().message);

    coordinator->addQuickAccessOverlay(writeImage(root.filePath(QStringLiteral("picture.png"))));
    EXPECT_EQ(coordinator->quickAccess().cardMedia().size(), 1);
    EXPECT_EQ(errors.size(), 1) << "a picture comes through without a word";
}

// A scrolling capture of a long page and a photo of 16 bits a channel both decode past the image
// reader's own default limit; each door opens them, and only a file claiming far more than Pelmot
// ever makes is refused, in the editor's words.
TEST_F(CaptureCoordinatorTest, LongCapturesAndDeepPhotosOpenAtEveryDoorAndAClaimedGiantDoesNot)
{
    // A reference into an environment that all editors share. The previous detectors are kept in
    // the guard and put back at the end, or later tests would run without text detection.
    auto& detectors = AnnotateWindowController::environment().detectors;
    const auto restore = qScopeGuard([&detectors, kept = detectors] { detectors = kept; });
    // Reading the text of a page this long is no part of opening it.
    detectors.analyzeText = [](QImage) -> QCoro::Task<std::expected<TextFindings, QString>> {
        // Ends at once with an empty error, so an editor opened here doesn't spend the test's time
        // reading a huge picture.
        co_return std::unexpected(QString());
    };
    QTemporaryDir root;
    const auto written = [&](const QString& name, const QByteArray& bytes) {
        const QString path = root.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return path;
    };
    const struct {
        QString name;
        QSize size;
        int bitDepth;
    } pictures[] = {
        {QStringLiteral("tall.png"), QSize(1920, 24000), 8},
        {QStringLiteral("deep.png"), QSize(6000, 4000), 16},
    };
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.name.toStdString());
        const QString path =
            written(picture.name, plainPNG(picture.size.width(), picture.size.height(), picture.bitDepth));
        coordinator->addQuickAccessOverlay(path);
        // Expecting exactly one card, and below one pin and one editor, relies on the cleanup at
        // the end of each round.
        ASSERT_EQ(coordinator->quickAccess().panels().size(), 1);
        // The model belongs to the card's panel, so this reference is good only until the card is
        // closed at the end of the round.
        const QuickAccessCardModel& card = coordinator->quickAccess().panels().front()->model();
        coordinator->pinImageFile(path);
        ASSERT_EQ(coordinator->pins().windows().size(), 1);
        EXPECT_EQ(coordinator->pins().windows().front()->image().size(), picture.size);
        coordinator->openAnnotateFile(path);
        ASSERT_EQ(AnnotateWindowController::live().size(), 1);
        EXPECT_EQ(AnnotateWindowController::live().front()->state().document().baseImage.size(), picture.size);
        // The thumbnail isn't there as soon as the card is shown, so the test waits for it before
        // measuring.
        ASSERT_TRUE(waitUntil([&] { return card.thumbnail().has_value(); }));
        // The preview is made at twice the card's thumbnail size and fitted inside it with its
        // proportions kept, so the tall page comes out as a narrow strip.
        const QSize previewBounds = (QuickAccessCardModel::thumbnailSize * 2).toSize();
        EXPECT_EQ(card.thumbnail()->size(), picture.size.scaled(previewBounds, Qt::KeepAspectRatio));
        EXPECT_TRUE(errors.isEmpty());

        // Each holds the whole picture; they go before the next one comes.
        AnnotateWindowController::live().front()->window()->closeNow();
        coordinator->pins().windows().front()->close();
        card.perform(QuickAccessCardModel::Action::close);
        // Closing may finish only after these calls return. Without the wait the next round could
        // count windows of this one.
        ASSERT_TRUE(waitUntil([&] {
            return AnnotateWindowController::live().empty() && coordinator->pins().windows().isEmpty() &&
                   coordinator->quickAccess().panels().isEmpty();
        }));
    }

    const auto language =
        qScopeGuard([] { platform::Defaults::standard().remove(QString::fromLatin1(L10n::defaultsKey)); });
    L10n::setLanguage(AppLanguage::uk);
    // The header claims 10,000,000,000 pixels, about 40 GB at four bytes each. The refusal has to
    // come from the claimed size, before memory is asked for.
    const QString giant = written(QStringLiteral("giant.png"), declaredPNG(100000, 100000));
    coordinator->addQuickAccessOverlay(giant);
    coordinator->pinImageFile(giant);
    EXPECT_TRUE(coordinator->quickAccess().panels().isEmpty());
    EXPECT_TRUE(coordinator->pins().windows().isEmpty());
    // Two doors were tried but only one alert came: adding a card says why it refuses, while
    // pinning refuses without a message.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.front().message, QStringLiteral("Не вдається відкрити giant.png."));
    const auto editor = ImageFileIO::load(giant);
    ASSERT_FALSE(editor);
    EXPECT_EQ(editor.error().message, errors.front().message);
}

TEST(CaptureServicesTest, TheTrayOpenDialogOffersThePicturesThatOpenUnderOneNamedFilter)
{
    QStringList offered;
    // The dialog blocks the call that opens it, so the answer must come from a timer that runs
    // inside the dialog's own event loop.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // Other windows may be open and the dialog may not be visible at the first tick, so
            // each tick looks again until it finds a shown file dialog.
            if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible()) {
                offered = dialog->nameFilters();
                dialog->reject();
            }
        }
    });
    answer.start(20);
    // Rejecting the dialog gives no file, so the result is empty. The filters were noted just
    // before that.
    EXPECT_FALSE(CaptureServices::standard().chooseImageFile());
    EXPECT_EQ(offered, QStringList{OutsidePictures::openFilter()});
}

// Sound captures that deliver nothing and count, by source, those that run.
class RunningCaptures {
public:
    std::unique_ptr<ArmedSound> arm(const SoundSettings& sound)
    {
        // The armed sound gets a factory and makes its captures through it when it needs them. The
        // factory refers to this object, which must therefore outlive the armed sound.
        return std::make_unique<ArmedSound>(sound, [this] { return std::make_unique<Capture>(*this); });
    }

    // The sources of the captures running now, the system's sound first.
    QList<platform::AudioSource> running() const
    {
        // Held while the list is copied, so a capture starting or stopping on another thread can't
        // change it halfway. The sorting is done on the copy.
        const std::lock_guard lock(m_mutex);
        QList<platform::AudioSource> sources = m_running;
        std::ranges::sort(sources);
        return sources;
    }

    // Counts every start and never goes down. That tells captures that kept running from ones that
    // were stopped and started again, which running() can't do.
    int started() const
    {
        const std::lock_guard lock(m_mutex);
        return m_started;
    }

private:
    class Capture final : public platform::AudioCapture {
    public:
        explicit Capture(RunningCaptures& captures) : m_captures(captures) {}
        // A capture dropped without a stop still leaves the list, so running() never reports one
        // that no longer exists.
        ~Capture() override { stop(); }
        std::expected<void, QString> start(const platform::AudioCaptureSettings& settings,
                                           std::function<void(const platform::AudioChunk&)>,
                                           std::function<void(const QString&)>) override
        {
            const std::lock_guard lock(m_captures.m_mutex);
            // Remembered per capture, so that stop() takes out its own source. The sound callbacks
            // are ignored, since these captures deliver nothing.
            m_source = settings.source;
            m_captures.m_running.append(settings.source);
            ++m_captures.m_started;
            return {};
        }
        void stop() override
        {
            const std::lock_guard lock(m_captures.m_mutex);
            // The exchange empties m_source as it reads it. A stop followed by the destructor's
            // stop therefore removes one entry, not two, and a capture that never started removes
            // none.
            if (m_source)
                m_captures.m_running.removeOne(*std::exchange(m_source, std::nullopt));
        }

    private:
        RunningCaptures& m_captures;
        std::optional<platform::AudioSource> m_source;
    };

    mutable std::mutex m_mutex;
    QList<platform::AudioSource> m_running;
    int m_started = 0;
};

class RecordingControlTest : public CaptureCoordinatorTest {
protected:
    // Takes a recording through the selection to a started session. The answer is scripted before
    // the command, which would otherwise find the overlay without one and end as a cancel. Returns
    // null when no session starts in time, so callers check the pointer before using it.
    std::shared_ptr<ScriptedRecordingSession> startRecording(Rect area, bool gif)
    {
        overlay->answer(SelectionOutcome::record(area, gif));
        const qsizetype before = recordings->sessions().size();
        coordinator->perform(AppCommand::recordScreen);
        // The session exists before its start has finished, so the new entry alone isn't enough;
        // the coordinator must be idle as well.
        if (!waitUntil([&] { return recordings->sessions().size() == before + 1 && !coordinator->isBusy(); }))
            return nullptr;
        return recordings->sessions().back();
    }
};

TEST_F(RecordingControlTest, RecordCommandsSelectStartAndThenStop)
{
    const Rect area(100, 100, 640, 360);
    auto session = startRecording(area, true);
    ASSERT_TRUE(session);
    EXPECT_EQ(overlay->requests().back().purpose, SelectionPurpose::recording);
    // The overlay gets a pointer to the live settings and not a copy, so a change made while the
    // area is being chosen takes effect in both places.
    EXPECT_EQ(overlay->requests().back().options.settings, settings.get());
    EXPECT_EQ(session->area, area);
    EXPECT_TRUE(session->gif());
    EXPECT_EQ(coordinator->recording(), session.get());
    EXPECT_EQ(recordingChanges, QList<RecordingSession*>{session.get()});
    EXPECT_EQ(RememberedAreas::lastRecordingArea(platform::Defaults::standard()), area);

    coordinator->perform(AppCommand::captureArea);
    coordinator->perform(AppCommand::captureFullscreen);
    EXPECT_EQ(overlay->requests().size(), 1) << "captures are dropped while recording";
    coordinator->perform(AppCommand::toggleDesktopIcons);
    EXPECT_TRUE(coordinator->desktopIcons().isHidden()) << "immediate commands still run";

    const QString movie = HistoryPersistence::mediaFolder() + QStringLiteral("/clip.mp4");
    QDir().mkpath(HistoryPersistence::mediaFolder());
    // An empty file is enough here: the steps that follow need the path to exist, and nothing in
    // this test looks at the movie's content.
    QFile(movie).open(QIODevice::WriteOnly);
    // Set before the stop, because the session hands this result over when it ends.
    session->result = CaptureMedia(QUrl::fromLocalFile(movie), QDateTime::currentDateTime());
    settings->modify([](CaptureSettings& s) {
        s.afterRecording = AfterCaptureActions{.showQuickAccess = true, .openEditor = true, .pin = true};
    });
    // While a recording runs, either record command stops it. The selection isn't opened again,
    // and the GIF command doesn't change what is being recorded.
    coordinator->perform(AppCommand::recordGIF);
    ASSERT_TRUE(waitUntil([&] { return !coordinator->recording(); }));
    EXPECT_EQ(recordingChanges.back(), nullptr);
    EXPECT_EQ(history.allMedia().front(), *session->result);
    EXPECT_EQ(coordinator->quickAccess().cardMedia().front(), *session->result);
    const auto editors = VideoEditor::controllers();
    // Looked up by its file, as editors from elsewhere may be in the list too.
    const auto editor = std::ranges::find_if(editors, [&](auto* e) { return e->videoURL() == session->result->url; });
    ASSERT_NE(editor, editors.end()) << "the recording opens in the video editor";
    EXPECT_TRUE((*editor)->isVisible());
    (*editor)->close();
    EXPECT_TRUE(coordinator->pins().windows().isEmpty()) << "a recording is never pinned";
}

TEST_F(RecordingControlTest, CommandsDuringTheStartAreDroppedAndAFailedStartLeavesNothing)
{
    // Applied before the session starts: the start is held until the test releases it, and then
    // reports a failure.
    recordings->configure = [](ScriptedRecordingSession& s) {
        s.holdStart = true;
        s.startResult = false;
    };
    overlay->answer(SelectionOutcome::record(Rect(0, 0, 200, 100), false));
    coordinator->perform(AppCommand::recordScreen);
    ASSERT_TRUE(waitUntil([&] { return !recordings->sessions().isEmpty(); }));
    auto session = recordings->sessions().back();
    EXPECT_TRUE(coordinator->isBusy());
    // The session is announced as the current recording while it is still starting, which is why
    // the commands below meet a busy coordinator.
    EXPECT_EQ(coordinator->recording(), session.get());

    coordinator->perform(AppCommand::captureArea);
    coordinator->perform(AppCommand::recordScreen); // stop during the countdown does nothing
    EXPECT_EQ(overlay->requests().size(), 1);

    session->releaseStart();
    waitIdle();
    EXPECT_EQ(coordinator->recording(), nullptr);
    // The session is announced once and withdrawn once. Whoever follows the changes is thus told
    // to let go of a recording that never began.
    EXPECT_EQ(recordingChanges, (QList<RecordingSession*>{session.get(), nullptr}));
    // The area is remembered once it has been chosen, whether or not the recording then starts.
    EXPECT_EQ(RememberedAreas::lastRecordingArea(platform::Defaults::standard()), Rect(0, 0, 200, 100));
}

TEST_F(RecordingControlTest, RestartKeepsAreaGifAndSourceAndALateEndOfTheOldSessionChangesNothing)
{
    const Rect area(10, 20, 300, 200);
    auto first = startRecording(area, true);
    ASSERT_TRUE(first);
    // Only what the restart adds is compared later, so the announcement of the first session is
    // left out.
    const qsizetype changesBefore = recordingChanges.size();

    first->restart();
    // Between the two sessions there is a moment without a recording, so the test waits for the
    // second session and for the coordinator to take it up.
    ASSERT_TRUE(waitUntil([&] { return recordings->sessions().size() == 2 && coordinator->recording(); }));
    auto second = recordings->sessions().back();
    ASSERT_TRUE(waitUntil([&] { return second->isRunning(); }));
    EXPECT_EQ(second->area, area);
    EXPECT_TRUE(second->gif());
    EXPECT_EQ(second->source, first->source);
    EXPECT_EQ(coordinator->recording(), second.get());
    // The old session is withdrawn before the new one is announced, so a listener never sees one
    // replace the other directly.
    EXPECT_EQ(recordingChanges.mid(changesBefore), (QList<RecordingSession*>{nullptr, second.get()}));

    // The first session reports a finished file late: it is kept, but the running one stays.
    const QString late = HistoryPersistence::mediaFolder() + QStringLiteral("/late.mp4");
    QDir().mkpath(HistoryPersistence::mediaFolder());
    QFile(late).open(QIODevice::WriteOnly);
    // A late end must be compared with the current session. Clearing the recording regardless
    // would leave the second one running with nothing to stop it.
    first->end(CaptureMedia(QUrl::fromLocalFile(late), QDateTime::currentDateTime()));
    EXPECT_EQ(coordinator->recording(), second.get());
    EXPECT_EQ(recordingChanges.back(), second.get());
    EXPECT_EQ(history.allMedia().front().url.toLocalFile(), late);

    // Ends without a file: the recording is let go, and there is no media to list.
    second->end(std::nullopt);
    EXPECT_EQ(coordinator->recording(), nullptr);
    EXPECT_EQ(recordingChanges.back(), nullptr);
}

// The sound server keeps an output nobody listens to far ahead, and catches up with a new capture
// only after a while: the captures run from the moment the area is being chosen.
TEST_F(RecordingControlTest, TheSoundIsArmedWhileTheAreaIsChosenAsTheSettingsAskAndACancelClosesIt)
{
    using platform::AudioSource;
    RunningCaptures captures;
    coordinator->services().armSound = [&captures](const SoundSettings& sound) { return captures.arm(sound); };
    // Waits until exactly these sources run. The list is sorted with the system's sound first, so
    // the order in which the captures started doesn't matter.
    const auto runs = [&captures](QList<AudioSource> sources) {
        return waitUntil([&] { return captures.running() == sources; });
    };
    settings->modify([](CaptureSettings& s) { s.recordSystemAudio = true; });

    overlay->hold();
    coordinator->perform(AppCommand::recordScreen);
    ASSERT_TRUE(waitUntil([this] { return overlay->isOpen(); }));
    EXPECT_TRUE(runs({AudioSource::systemOutput})) << "armed as the overlay opens";
    // Changed while the overlay is open, so the armed captures have to follow the settings and not
    // just what was set when the command came.
    settings->modify([](CaptureSettings& s) { s.recordMicrophone = true; });
    EXPECT_TRUE(runs({AudioSource::systemOutput, AudioSource::microphone})) << "the microphone switched on meanwhile";
    settings->modify([](CaptureSettings& s) { s.recordSystemAudio = s.recordMicrophone = false; });
    EXPECT_TRUE(runs({})) << "no sound asked for";
    settings->modify([](CaptureSettings& s) { s.recordSystemAudio = true; });
    EXPECT_TRUE(runs({AudioSource::systemOutput}));
    overlay->release();
    waitIdle();
    EXPECT_TRUE(captures.running().isEmpty()) << "the overlay was cancelled";

    const Rect area(100, 100, 640, 360);
    overlay->answer(SelectionOutcome::record(area, false));
    // Held as well as answered: the answer is given only at the release, which leaves time to look
    // at the captures that run during the selection.
    overlay->hold();
    coordinator->perform(AppCommand::recordScreen);
    ASSERT_TRUE(runs({AudioSource::systemOutput}));
    // Read while the captures of this selection run. The same number after the recording has
    // started proves that they were taken over.
    const int started = captures.started();
    overlay->release();
    ASSERT_TRUE(waitUntil([this] { return !recordings->sessions().isEmpty() && !coordinator->isBusy(); }));
    auto session = recordings->sessions().back();
    ASSERT_TRUE(session->armedSound) << "the recording takes over what was armed";
    // The settings now ask for the system's sound without the microphone, and the armed sound has
    // to match what the recording options make of that.
    EXPECT_EQ(session->armedSound->settings(), SoundSettings::of(RecordingFiles::recordingOptions(settings->value(), false)));
    EXPECT_EQ(captures.running(), QList{AudioSource::systemOutput});
    EXPECT_EQ(captures.started(), started) << "the captures that ran while the area was chosen, not new ones";
    // Let go while captures still exists: the armed sound refers to it, and the session is also
    // held by the fixture, which lives longer than this test's locals.
    session->armedSound.reset();
    session->end(std::nullopt);
}

TEST_F(RecordingControlTest, RecordingSelectionStartsFromTheRememberedAreaOnlyWhenAsked)
{
    const Rect last(1, 2, 300, 400);
    RememberedAreas::setLastRecordingArea(platform::Defaults::standard(), last);
    coordinator->perform(AppCommand::recordScreen); // cancelled
    waitIdle();
    // The area for recordings is kept under its own key, apart from the one for screenshots, and
    // is offered even though this selection ends as a cancel.
    EXPECT_EQ(overlay->requests().back().options.initialArea, last);
    EXPECT_FALSE(coordinator->recording());

    settings->modify([](CaptureSettings& s) { s.rememberLastRecordingArea = false; });
    coordinator->perform(AppCommand::recordGIF);
    waitIdle();
    EXPECT_EQ(overlay->requests().back().options.initialArea, std::nullopt);
    // Both commands opened a selection; with the setting off only the offer of an initial area is
    // missing.
    EXPECT_EQ(overlay->requests().size(), 2);
}

} // namespace

// A page stitched sideways is far wider than the area; its pixels per point are still the
// screen's, so a Retina capture is halved, not shrunk to the area's width.
TEST_F(CaptureCoordinatorTest, ASidewaysScrollingCaptureKeepsTheScreensPixelsPerPoint)
{
    FakeScrollingPage page(FakeScrollingPage::Layout{.frameLines = 480, .scale = 2, .horizontal = true});
    // The page is captured by reference and supplies the session's whole environment, so no real
    // window is scrolled.
    coordinator->services().makeScrollingSession = [&page](Rect area, std::vector<Backdrop>) {
        return std::make_unique<ScrollingCaptureSession>(area, page.environment());
    };
    settings->modify([](CaptureSettings& s) { s.scaleRetinaTo1x = true; });
    overlay->answer(SelectionOutcome::area(page.area()));
    coordinator->perform(AppCommand::scrollingCapture);
    // The controls can be used only once the session has shown its display, so the test waits for
    // that before it presses auto-scroll.
    ASSERT_TRUE(waitUntil([&] { return page.display->presented; }));
    // Auto-scroll runs to the end of the page and finishes the capture by itself, so waiting until
    // idle is all that is left to do.
    page.display->actions.autoScroll(true);
    waitIdle();

    ASSERT_TRUE(errors.isEmpty());
    ASSERT_EQ(history.allMedia().size(), 1);
    const QImage file(history.allMedia().front().url.toLocalFile());
    // The page has a scale of 2, so scaling to 1x divides both sides by two. Taking the ratio from
    // the area's width instead would shrink a wide page far more.
    EXPECT_EQ(file.size(), page.wholePage().size() / 2);
}

// A scrolling capture meant for an export location that is no usable folder: the history lists it
// from the private media folder, its card shows it, and the alert that follows names the folder.
TEST_F(CaptureCoordinatorTest, AScrollingCaptureTheSaveFolderCannotTakeIsListedAndShownOnItsCard)
{
    FakeScrollingPage page(FakeScrollingPage::Layout{});
    coordinator->services().makeScrollingSession = [&page](Rect area, std::vector<Backdrop>) {
        return std::make_unique<ScrollingCaptureSession>(area, page.environment());
    };
    settings->modify([](CaptureSettings& s) {
        // The address is relative and has no scheme, so it doesn't name a local folder that a file
        // could be saved in.
        s.saveFolder = QUrl(QStringLiteral("relative/path"));
        s.afterScreenshot = AfterCaptureActions{.showQuickAccess = true, .save = true};
    });
    overlay->answer(SelectionOutcome::area(page.area()));
    coordinator->perform(AppCommand::scrollingCapture);
    ASSERT_TRUE(waitUntil([&] { return page.display->presented; }));
    page.display->actions.autoScroll(true);
    waitIdle();

    ASSERT_EQ(history.allMedia().size(), 1);
    const CaptureMedia kept = history.allMedia().front();
    // The picture falls back to the private media folder, so a failed save doesn't cost the user
    // the capture.
    EXPECT_EQ(QFileInfo(kept.url.toLocalFile()).absolutePath(), HistoryPersistence::mediaFolder());
    // Reads the file back, since an entry in the history alone wouldn't prove that a usable
    // picture was written.
    EXPECT_FALSE(QImage(kept.url.toLocalFile()).isNull());
    EXPECT_EQ(coordinator->quickAccess().cardMedia(), QList<CaptureMedia>{kept});
    // One alert for the whole flow, though the capture itself succeeded; its text has to name the
    // folder so the user knows which setting to change.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].message.contains(QStringLiteral("relative/path"))) << errors[0].message.toStdString();
    EXPECT_FALSE(errors[0].title.isEmpty());
}

