// ctest-labels: x11
#include "AnnotateEditor/Annotation.h"
#include "AnnotateEditor/AnnotateWindow.h"
#include "AnnotateEditor/AnnotateWindowController.h"
#include "AnnotateEditor/EditorState.h"
#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureHistory/HistoryPersistence.h"
#include "CaptureKit/GIFEncoder.h"
#include "CaptureKit/Sounds.h"
#include "Localization/L10n.h"
#include "Platform/X11/WindowStack.h"
#include "Platform/PrivateFolders.h"
#include "Platform/TerminationSignals.h"
#include "Quillmark/Capture/CaptureCoordinator.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Cloud/CloudStore.h"
#include "Quillmark/Onboarding/OnboardingWindow.h"
#include "Quillmark/Onboarding/SystemIntegration.h"
#include "Quillmark/QuickAccess/Clipboard.h"
#include "Quillmark/Settings/SettingsTabController.h"
#include "Quillmark/Settings/SettingsWindow.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "Quillmark/Shared/ShortcutStore.h"
#include "Quillmark/Shell/AfterWindowsDrawn.h"
#include "Quillmark/Shell/AppDelegate.h"
#include "Quillmark/Shell/ApplicationEnd.h"
#include "Quillmark/Shell/StatusItem.h"
#include "Quillmark/Shell/UrlCommandConfirmation.h"
#include "RecordingKit/VideoEditor.h"
#include "RecordingKit/VideoEditorController.h"
#include "support/FakeFileManager.h"
#include "support/OpenerOnPath.h"
#include "support/KeyboardTesting.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"
#include "support/UpdateFeedServer.h"
#include "support/EncodedPicture.h"

#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include <sys/inotify.h>
#include <unistd.h>

using namespace pelmot;
using namespace pelmot::test;
using namespace std::chrono_literals;

namespace {

// Starts whole AppDelegate objects on an X11 display and checks what a start, a quit, a signal or
// a forwarded command does to the history, windows, tray icon and settings. The fixture empties
// the history folder first, so files a test writes before making a delegate stand for what an
// earlier run left. Settings and history outlive a delegate, so a second one in the same test acts
// as the next start. Much of the work finishes in the event loop: tests poll for what must happen,
// and wait a fixed time for what must not. A file that cannot be opened reads as empty bytes here.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray readIndex() { return readFile(HistoryPersistence::indexPath()); }

// Writes a real picture into the media folder, so the entry points at a file that exists, and
// dates it the given number of days back in UTC. Zero days means now. A second call with the same
// name overwrites the first picture.
CaptureMedia mediaAged(const QString& name, int days)
{
    const QString path = HistoryPersistence::mediaFolder() + QLatin1Char('/') + name;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(path);
    return CaptureMedia(QUrl::fromLocalFile(path), QDateTime::currentDateTimeUtc().addDays(-days));
}

// Counts the times a file was put in place in a folder by rename, as every index write does.
class RenameCounter {
public:
    // Watching starts here, so renames done before the object was made are not counted. The
    // descriptor is non-blocking so that count() can return when nothing is waiting.
    RenameCounter(const QString& folder, const QString& name)
        : m_fd(inotify_init1(IN_NONBLOCK))
        , m_name(name.toUtf8())
    {
        inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO);
    }
    ~RenameCounter() { ::close(m_fd); }

    // Drains the events waiting and adds them to a running total, so the result covers the whole
    // life of the object: after one write and then another it gives 1 and then 2.
    int count()
    {
        // The bytes are read in place as inotify_event structures, so the buffer needs their
        // alignment.
        alignas(inotify_event) char buffer[4096];
        // One read may return several events. With the queue empty the read gives -1, which ends
        // the loop.
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                // The kernel pads the name with zero bytes up to len. Comparing it as a C string
                // stops at the first zero, so the padding does not matter; an event with no name
                // has len 0.
                if (event->len && m_name == event->name)
                    ++m_count;
                // Events vary in length: the next one starts after the fixed header and the padded
                // name.
                p += sizeof(inotify_event) + event->len;
            }
        }
        return m_count;
    }

private:
    int m_fd;
    QByteArray m_name;
    int m_count = 0;
};

// The settings window, when one has been made.
SettingsTabController* settingsWindow()
{
    // Hidden windows are found as well, so a result other than null does not mean that the window
    // is on screen; callers check visibility themselves.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* controller = qobject_cast<SettingsTabController*>(window))
            return controller;
    return nullptr;
}

// The first-run guide, when it has been made.
OnboardingWindow* guideWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* guide = qobject_cast<OnboardingWindow*>(window))
            return guide;
    return nullptr;
}

// Gives each test an empty history: the folder goes with its index and pictures, and the private
// media folder is made again because the tests write into it directly. A failed assertion in SetUp
// keeps the test body from running.
class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(HistoryPersistence::folder()).removeRecursively();
        ASSERT_TRUE(platform::ensurePrivateFolder(HistoryPersistence::mediaFolder()));
    }
};

TEST_F(AppDelegateTest, LaunchLoadsTheHistoryWithoutWritingItAndEmbedsTheTrayIcon)
{
    const CaptureMedia fresh = mediaAged(QStringLiteral("fresh.png"), 1);
    const CaptureMedia expired = mediaAged(QStringLiteral("expired.png"), 40); // the default keeps a month
    HistoryPersistence::save({fresh, expired});
    // Taken after the save, so it holds both entries, the expired one included.
    const QByteArray before = readIndex();

    AppDelegate delegate{LaunchOptions{}};
    delegate.applicationDidFinishLaunching();

    // The 40-day-old entry is dropped from the list in memory, while the index on disk still names
    // it.
    EXPECT_EQ(delegate.history().allMedia(), QList<CaptureMedia>{fresh});
    EXPECT_EQ(readIndex(), before) << "launching never rewrites the index";
    // Visible alone is not enough: the valid geometry shows that the icon has been given a place
    // on the screen.
    EXPECT_TRUE(waitUntil([&] {
        const QSystemTrayIcon* icon = delegate.statusItem().trayIcon();
        return QSystemTrayIcon::isSystemTrayAvailable() && icon && icon->isVisible() && icon->geometry().isValid();
    })) << "the tray host embeds the icon";
}

TEST_F(AppDelegateTest, TheWindowsTheStartOpensComeBeforeTheTrayIcon)
{
    LaunchOptions options;
    options.openSettings = true;
    AppDelegate delegate{options};
    delegate.applicationDidFinishLaunching();
    SettingsTabController* window = settingsWindow();
    ASSERT_TRUE(window && window->isVisible()) << "opened by the start itself";
    // Checked before the event loop has turned again, while the settings window cannot have been
    // drawn yet.
    EXPECT_FALSE(delegate.statusItem().exists()) << "made only once the start's windows are drawn";
    EXPECT_TRUE(waitUntil([&] { return delegate.statusItem().exists(); }));
    window->close();
}

// A new profile started with the settings asked for: the settings window comes up, and the guide
// still ends in front of it, where a new user finds it without a taskbar.
TEST_F(AppDelegateTest, TheFirstRunGuideStaysInFrontOfTheSettingsTheStartOpens)
{
    LaunchOptions options;
    options.openSettings = true;
    AppDelegate delegate{options};
    delegate.applicationDidFinishLaunching();
    SettingsTabController* settings = settingsWindow();
    OnboardingWindow* guide = guideWindow();
    ASSERT_TRUE(settings && guide);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings) && QTest::qWaitForWindowExposed(guide));
    // Past the settings window's second activation, which may bring it forward again.
    QTest::qWait(600);
    // Waits for the window manager to give the guide the focus before the stacking order is read.
    EXPECT_TRUE(waitUntil([&] { return guide->isActiveWindow(); }));
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_TRUE(x11);
    // The list runs from the front to the back, so a smaller position means nearer to the user.
    const auto stack = platform::x11::windowsFrontToBack(x11->connection());
    const auto place = [&](const QWidget* window) {
        return std::find_if(stack.begin(), stack.end(), [&](const platform::StackedWindow& shown) { return shown.id == window->winId(); });
    };
    // Both windows must be in the list for the comparison to mean anything: a missing settings
    // window would give the end position, and the guide would seem to be in front of it.
    ASSERT_NE(place(guide), stack.end());
    ASSERT_NE(place(settings), stack.end());
    EXPECT_LT(place(guide), place(settings)) << "the guide is in front";
    guide->close();
    settings->close();
}

// Ctrl+W closes the guide and the video editor as it closes the other windows, on the key that
// bears the W whichever layout is active.
TEST_F(AppDelegateTest, TheCloseKeyClosesTheGuideAndTheVideoEditorUnderEitherLayout)
{
    const QString clip = isolatedPath(QStringLiteral("Clip.mp4"));
    // Makes a real clip for the editor to open: one second of a test pattern, 160 × 120 at 10
    // frames a second.
    ASSERT_TRUE(makeMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc=size=160x120:rate=10:duration=1"), QStringLiteral("-c:v"),
                           QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), clip}));
    AppDelegate delegate{LaunchOptions{}};
    delegate.applicationDidFinishLaunching();
    const struct {
        const char* name;
        QStringList setxkbmap;
        const char* keys;
    } keyboards[] = {
        {"us", {QStringLiteral("-layout"), QStringLiteral("us")}, "ctrl+w"},
        // Ц sits on the W key.
        {"ua", {QStringLiteral("-layout"), QStringLiteral("ua")}, "ctrl+Cyrillic_tse"},
    };
    // Closing may delete the window, so it is held by a QPointer, and a pointer gone null counts
    // as closed. The keys go to whichever window has the focus, hence the wait for activation
    // before they are sent.
    const auto closedByKeys = [](QWidget* shown, const char* keys) {
        const QPointer<QWidget> window(shown);
        window->activateWindow();
        if (!waitUntil([&] { return window->isActiveWindow(); }))
            return false;
        syncWithDisplay();
        return xdotool({QStringLiteral("key"), QString::fromLatin1(keys)}) && waitUntil([&] { return !window || !window->isVisible(); });
    };
    for (const auto& keyboard : keyboards) {
        SCOPED_TRACE(keyboard.name);
        // Lasts for one turn of the loop, so each keyboard is tested with its own layout.
        ScopedKeyboardLayout layout(keyboard.setxkbmap);
        ASSERT_TRUE(layout.isApplied());
        Onboarding::show(delegate.shortcuts());
        ASSERT_TRUE(guideWindow());
        EXPECT_TRUE(closedByKeys(guideWindow(), keyboard.keys)) << "the guide";
        VideoEditor::open(QUrl::fromLocalFile(clip), [](const QUrl&) {}, {});
        ASSERT_FALSE(VideoEditor::controllers().isEmpty());
        EXPECT_TRUE(closedByKeys(VideoEditor::controllers().back(), keyboard.keys)) << "the video editor";
        // The closed editor must have left the list before the next round, which takes the last
        // entry as the one it has just opened.
        EXPECT_TRUE(waitUntil([] { return VideoEditor::controllers().isEmpty(); }));
    }
}

// Each check states the running total, so a callback that comes twice or too early shows up in the
// next number. The 60-second limits are far longer than the checks wait, so those runs cannot come
// from the limit; the last case uses 300 ms to reach it on purpose.
TEST(AfterWindowsDrawn, RunsOnceTheWindowsAreDrawnOrGoneOrTheLimitHasPassed)
{
    int runs = 0;
    const auto count = [&runs] { ++runs; };

    // No turn of the event loop lies between this call and the check, so the callback has to run
    // inside the call.
    AfterWindowsDrawn::run({}, 60s, count);
    EXPECT_EQ(runs, 1) << "with no window, at once";

    QWidget shown;
    shown.resize(200, 100);
    shown.show();
    AfterWindowsDrawn::run({shown.windowHandle()}, 60s, count);
    EXPECT_EQ(runs, 1) << "not before the window is drawn";
    EXPECT_TRUE(waitUntil([&] { return runs == 2; }));
    AfterWindowsDrawn::run({shown.windowHandle()}, 60s, count);
    EXPECT_EQ(runs, 3) << "a window drawn already is not waited for";

    auto* going = new QWidget;
    // Asking for the id makes the native window, without which windowHandle() would be null; the
    // widget itself is never shown.
    going->winId();
    AfterWindowsDrawn::run({going->windowHandle()}, 60s, count);
    delete going;
    EXPECT_TRUE(waitUntil([&] { return runs == 4; })) << "a window that goes is not waited for";

    QWidget neverShown;
    neverShown.winId();
    AfterWindowsDrawn::run({neverShown.windowHandle()}, 300ms, count);
    // At 100 ms the limit of 300 ms has not passed, so the count must still be 4.
    QTest::qWait(100);
    EXPECT_EQ(runs, 4);
    EXPECT_TRUE(waitUntil([&] { return runs == 5; })) << "nor one never drawn, past the limit";
    // Waits on after the run, so that a second call would have time to arrive.
    QTest::qWait(400);
    EXPECT_EQ(runs, 5) << "once only";
}

// A recording's scratch file as a killed run leaves it: with its header and no picture when killed
// at its start, cut in the middle of a fragment later on.
TEST_F(AppDelegateTest, ARecordingTheLastRunLeftIsToldUnderATitleSayingWhatBecameOfIt)
{
    // Builds the smallest MP4 box these cases need: a four-byte big-endian size, a four-letter
    // type and eight bytes of filler, 4 + 4 + 8 = 16 bytes, which is the size written at the
    // front.
    const auto box = [](const char* type) {
        QByteArray bytes(4, '\0');
        qToBigEndian<quint32>(16, bytes.data());
        return bytes + QByteArray(type, 4) + QByteArray(8, 'x');
    };
    const QString empty = QStringLiteral("Pelmot-0A1B2C3D-0000-4000-8000-00000000CAFE.mp4");
    const QString cut = QStringLiteral("Pelmot-0A1B2C3D-0000-4000-8000-00000000BEEF.mp4");
    // The first file ends after its header boxes and holds no media. The second has one whole
    // fragment, moof and mdat, and then a moof that announces 16 bytes but stops after 12, so
    // there is something to keep.
    const struct {
        QString name;
        QByteArray bytes;
        QString title;
        QString message;
    } cases[] = {
        {empty, box("ftyp") + box("moov"), L("Recording failed"), L("The recording “%@” held no frame and was removed.", empty)},
        {cut, box("ftyp") + box("moov") + box("moof") + box("mdat") + box("moof").left(12), L("Recording recovered"),
         L("The recording “%@” was cut short; what could be read of it is kept.", cut)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The scratch file carries a dot before the name, while the message names the recording
        // without it.
        QFile scratch(HistoryPersistence::mediaFolder() + "/." + c.name);
        ASSERT_TRUE(scratch.open(QIODevice::WriteOnly));
        scratch.write(c.bytes);
        scratch.close();

        AppDelegate delegate{LaunchOptions{}};
        delegate.applicationDidFinishLaunching();
        std::optional<CaptureError> told;
        // Replaced after the launch call, which works because the message is delivered later from
        // the event loop; the wait below turns that loop.
        delegate.coordinator().services().present = [&](const CaptureError& error) { told = error; };

        ASSERT_TRUE(waitUntil([&] { return told.has_value(); }));
        EXPECT_EQ(told->title, c.title);
        EXPECT_EQ(told->message, c.message);
    }
}

// Quit asks the editors first, and one whose user keeps its unsaved changes leaves everything as it
// was: the tray icon, the editor and what the end would stop (nothing was stopped). A termination
// signal asks nobody: the edited picture becomes a new capture in the history, the opened file
// stays as it was, and the next start says so.
TEST_F(AppDelegateTest, AnEditorsUnsavedChangesHoldAQuitAndOutliveASignal)
{
    const QString picture = isolatedPath(QStringLiteral("notes.png"));
    // Plain white, so a single pixel can later tell whether the edit reached the saved capture.
    QImage white(200, 100, QImage::Format_RGB32);
    white.fill(Qt::white);
    ASSERT_TRUE(white.save(picture));
    const QByteArray before = readFile(picture);
    {
        AppDelegate delegate{LaunchOptions{}};
        delegate.applicationDidFinishLaunching();
        // Looks at the icon's flag and also at the window Qt makes for it on X11, found by its
        // class name, since the flag by itself does not show that the window is still there.
        const auto trayShown = [&] {
            const QSystemTrayIcon* icon = delegate.statusItem().trayIcon();
            const QList<QWidget*> windows = QApplication::topLevelWidgets();
            return icon && icon->isVisible() && std::ranges::any_of(windows, [](const QWidget* window) {
                       return window->inherits("QSystemTrayIconSys") && window->isVisible();
                   });
        };
        ASSERT_TRUE(waitUntil(trayShown));
        AnnotateWindowController* editor = AnnotateWindowController::open(QUrl::fromLocalFile(picture), {});
        ASSERT_TRUE(editor);
        // Makes the editor hold an unsaved change. The rectangle covers x from 10 to 90 and y from
        // 10 to 70 of the 200 × 100 picture.
        editor->state().add(Annotation::make(Annotation::Kind::filledRectangle, Rect(10, 10, 80, 60), AnnotationStyle{}), false);

        platform::TerminationSignals terminationSignals;
        int finishing = 0;
        // Two separate steps: the windows are asked whether they agree, and only then is the work
        // finished. Counting the second step tells a refused Quit from one that went on.
        ApplicationEnd end(terminationSignals, {.windowsAgree = [&] { return delegate.windowsAgreeToQuit(); },
                                                .finishWork =
                                                    [&] {
                                                        ++finishing;
                                                        return delegate.finishBeforeQuit();
                                                    }});
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
        bool keptAsItWas = false;
        QTimer watch;
        // The prompt comes up while the event loop is running, so a timer looks for it every 5 ms
        // and answers as the user would. The timer stops at the first visible prompt, so the
        // answer is given once.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* prompt = editor->window()->findChild<QMessageBox*>(QStringLiteral("closePrompt"));
            if (!prompt || !prompt->isVisible())
                return;
            watch.stop();
            // The button is found by its role, which does not depend on the language of its text.
            for (QAbstractButton* button : prompt->buttons())
                if (prompt->buttonRole(button) == QMessageBox::RejectRole)
                    button->click();
            // A few turns of the loop for a Quit to go on, had the refusal not held it.
            QTimer::singleShot(300ms, [&] {
                // All three must hold at the same moment: no finishing step has run, the tray icon
                // is still shown and the editor is still open.
                keptAsItWas = finishing == 0 && trayShown() && editor->window()->isVisible();
                std::raise(SIGTERM);
            });
        });
        // Queued so that the Quit happens inside exec(); called before it, there would be no
        // running loop to end.
        QTimer::singleShot(0, [&] {
            QApplication::quit();
            watch.start(5ms);
        });
        EXPECT_EQ(QApplication::exec(), 0);
        EXPECT_TRUE(keptAsItWas) << "the cancelled Quit changed something";
        // The one finishing step belongs to the signal, since the refused Quit had run none by the
        // time it was checked.
        EXPECT_EQ(finishing, 1);

        EXPECT_EQ(readFile(picture), before) << "the opened file is left as it was";
        // Read from the index on disk, which is what the next start will see, and not from the
        // running delegate.
        const QList<CaptureMedia> listed = HistoryPersistence::load(std::nullopt, QDateTime::currentDateTimeUtc());
        ASSERT_EQ(listed.size(), 1);
        EXPECT_EQ(listed.front().url.toLocalFile(), HistoryPersistence::mediaFolder() + QStringLiteral("/notes.png"));
        const QImage kept(listed.front().url.toLocalFile());
        ASSERT_FALSE(kept.isNull());
        // In a 200 × 100 picture this is the point (50, 50), inside the rectangle drawn above.
        // Working from the size of the kept picture holds the point in place if it was saved at
        // another scale.
        EXPECT_NE(kept.pixelColor(kept.width() / 4, kept.height() / 2), QColor(Qt::white)) << "the edit is in the capture";
        // The editor is still there after the loop has ended, and is closed here before its
        // delegate goes.
        editor->window()->closeNow();
    }

    AppDelegate delegate{LaunchOptions{}};
    delegate.applicationDidFinishLaunching();
    std::optional<CaptureError> told;
    delegate.coordinator().services().present = [&](const CaptureError& error) { told = error; };
    ASSERT_TRUE(waitUntil([&] { return told.has_value(); }));
    EXPECT_EQ(told->title, L("Unsaved changes kept"));
    EXPECT_TRUE(told->message.contains(QStringLiteral("notes.png"))) << told->message.toStdString();
    // The next start lists the kept picture once and adds no second entry for it.
    EXPECT_EQ(delegate.history().allMedia().size(), 1);
}

// A fresh profile holds no claims: whatever lies in the save folder is the user's, however like our
// scratch files and temporary files it is named, and the first start leaves it as it is and out
// of the history.
TEST_F(AppDelegateTest, TheFirstStartLeavesFilesNamedLikeOursInTheSaveFolderAlone)
{
    const QString saved = isolatedPath(QStringLiteral("Named like ours"));
    QDir(saved).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(saved));
    // The last digit is left off: each file below adds its own, so "B" followed by "1" completes
    // the twelve digits of the final group.
    const QString id = QStringLiteral(".Pelmot-0A1B2C3D-0000-4000-8000-0000000000B");
    const QByteArray png = test::encodedPicture(QSize(8, 4), Qt::red);
    // Two frames make it a real animation. A failed write gives empty bytes, which the assertion
    // below catches before they can pass for a test file.
    const QByteArray gif = [&] {
        QImage frame(4, 4, QImage::Format_RGB32);
        frame.fill(Qt::blue);
        const QString path = isolatedPath(QStringLiteral("made.gif"));
        return GIFEncoder::write({frame, frame}, 0.1, path) ? readFile(path) : QByteArray();
    }();
    ASSERT_FALSE(gif.isEmpty());
    const auto box = [](const char* type) {
        QByteArray bytes(4, '\0');
        qToBigEndian<quint32>(16, bytes.data());
        return bytes + QByteArray(type, 4) + QByteArray(8, 'x');
    };
    // Covers a sound file of each kind, a text file, a video with only its header, a video cut
    // inside its last box, an empty file and a leftover partial name, so neither the name nor the
    // content may be taken as a reason to remove or adopt one.
    const QList<std::pair<QString, QByteArray>> files{
        {id + "1.png", png},
        {id + "2.txt", "a note of theirs"},
        {id + "3.mp4", box("ftyp") + box("moov") + box("mdat")},
        {id + "4.gif", gif},
        {id + "5.mp4", box("ftyp") + box("moov")},
        {id + "6.mp4", box("ftyp") + box("moov") + box("moof") + box("mdat") + box("moof").left(12)},
        {QStringLiteral("Shot.png"), {}},
        {QStringLiteral(".Shot.png.partial-a1B2c3"), png},
    };
    // Digests keep a failure readable: two short strings are printed and not the whole content of
    // a file.
    const auto md5 = [](const QByteArray& bytes) {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
    };
    for (const auto& [name, bytes] : files) {
        QFile file(saved + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    AppDelegate delegate{LaunchOptions{}};
    // Settings outlive the delegate, so they are reset however the test ends. The guard is
    // declared after the delegate and therefore runs before it is destroyed.
    const auto restored = qScopeGuard([&] { delegate.settings().reset(); });
    // Changed before the launch, so the start already finds this as the save folder, with saving
    // turned on for screenshots and recordings.
    delegate.settings().modify([&](CaptureSettings& s) {
        s.saveFolder = QUrl::fromLocalFile(saved);
        s.afterScreenshot.save = s.afterRecording.save = true;
    });
    delegate.applicationDidFinishLaunching();

    EXPECT_TRUE(delegate.history().allMedia().isEmpty());
    QStringList names;
    for (const auto& [name, bytes] : files) {
        names.append(name);
        EXPECT_EQ(md5(readFile(saved + "/" + name)), md5(bytes)) << name.toStdString();
    }
    names.sort(Qt::CaseInsensitive);
    // Comparing the whole listing also catches files that were added. Hidden files must be asked
    // for, since names with a leading dot are left out otherwise, and the names above are sorted
    // without regard to case because QDir lists them that way.
    EXPECT_EQ(QDir(saved).entryList(QDir::Files | QDir::Hidden).join(u'\n').toStdString(), names.join(u'\n').toStdString());
}

// A template may name a capture like one of our scratch files: it is a capture all the same, and
// stays, listed, through the starts that follow.
TEST_F(AppDelegateTest, ACaptureNamedLikeOurScratchFilesOutlivesTheNextStarts)
{
    const QString saved = isolatedPath(QStringLiteral("Named by the template"));
    // The folder is removed and not made again, so the capture itself has to create it.
    QDir(saved).removeRecursively();
    const QString name = QStringLiteral(".Pelmot-0A1B2C3D-0000-4000-8000-00000000CAFE");
    QString path;
    QByteArray written;
    {
        AppDelegate delegate{LaunchOptions{}};
        delegate.settings().modify([&](CaptureSettings& s) {
            s.saveFolder = QUrl::fromLocalFile(saved);
            // Replaces the whole set of actions, so saving is the one turned on here and the
            // others fall back to their defaults.
            s.afterScreenshot = AfterCaptureActions{.save = true};
            s.fileNameTemplate.format = name;
        });
        delegate.applicationDidFinishLaunching();
        delegate.coordinator().perform(AppCommand::captureFullscreen);
        ASSERT_TRUE(waitUntil([&] { return delegate.history().allMedia().size() == 1; }));
        path = delegate.history().allMedia().front().url.toLocalFile();
        ASSERT_EQ(path.toStdString(), (saved + "/" + name + ".png").toStdString()) << "the name the template gives";
        written = readFile(path);
        // Puts the history on disk at once, which the next start needs in order to list the
        // capture.
        delegate.applicationWillTerminate();
    }
    // Two further starts, because a capture could survive the first and be dropped by what that
    // one wrote at its end.
    for (const int start : {2, 3}) {
        SCOPED_TRACE(start);
        AppDelegate delegate{LaunchOptions{}};
        const auto restored = qScopeGuard([&] {
            // The save folder and the template must stay in force through the second start, so
            // they are reset only after the third.
            if (start == 3)
                delegate.settings().reset();
        });
        delegate.applicationDidFinishLaunching();
        ASSERT_EQ(delegate.history().allMedia().size(), 1);
        EXPECT_EQ(delegate.history().allMedia().front().url.toLocalFile().toStdString(), path.toStdString());
        EXPECT_EQ(readFile(path), written);
        delegate.applicationWillTerminate();
    }
}

TEST_F(AppDelegateTest, ABurstOfHistoryChangesIsWrittenOnce)
{
    AppDelegate delegate{LaunchOptions{}};
    delegate.applicationDidFinishLaunching();
    // Made after the launch, so nothing the start itself may write is counted.
    RenameCounter renames(HistoryPersistence::folder(), QStringLiteral("history.json"));

    // Three changes with no turn of the event loop between them, so they fall into one delayed
    // write.
    for (int i = 0; i < 3; ++i)
        delegate.history().add(mediaAged(QStringLiteral("shot %1.png").arg(i), 0));
    // Long enough for the delayed write to happen, and for further writes to show up if each
    // change caused its own.
    QTest::qWait(300);
    EXPECT_EQ(renames.count(), 1);
    EXPECT_EQ(decodeCaptureMediaList(readIndex())->size(), 3);

    delegate.history().removeAll();
    QTest::qWait(300);
    // The counter keeps its total: one write for the three additions and one for the removal.
    EXPECT_EQ(renames.count(), 2);

    delegate.history().add(mediaAged(QStringLiteral("kept.png"), 0));
    // Ends the run with the change still waiting, and the index is read without turning the event
    // loop, so the write must happen inside this call.
    delegate.applicationWillTerminate();
    EXPECT_EQ(decodeCaptureMediaList(readIndex())->size(), 1) << "quitting saves the list at once";
}

TEST_F(AppDelegateTest, UrlCommandsRunOnlyWhileAllowedAndSignInAlwaysArrives)
{
    AppDelegate delegate{LaunchOptions{}};
    delegate.applicationDidFinishLaunching();
    const QStringList fullscreen{QStringLiteral("pelmot"), QStringLiteral("pelmot://capture-fullscreen")};

    bool dialogSeen = false;
    QTimer watcher;
    // Answers the confirmation from a timer, as the dialog is modal and comes up while the test
    // waits. Seeing it is recorded before the accept button is pressed, so the first half can also
    // prove that none appeared.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<UrlCommandConfirmation*>(QApplication::activeModalWidget())) {
            dialogSeen = true;
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            for (QAbstractButton* button : buttons->buttons())
                if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    button->click();
        }
    });
    watcher.start(20);

    // With URL commands still off, the capture is refused without a question. The sign-in address
    // sent next must not bring up the confirmation or add a capture either.
    delegate.handleForwardedArguments(fullscreen);
    delegate.handleForwardedArguments({QStringLiteral("pelmot"), QStringLiteral("pelmot://auth?state=s&code=c")});
    // Nothing is expected here, so there is no condition to poll for: the wait gives a dialog or a
    // capture time to appear.
    QTest::qWait(300);
    EXPECT_FALSE(dialogSeen);
    EXPECT_TRUE(delegate.history().allMedia().isEmpty());

    delegate.settings().modify([](CaptureSettings& settings) { settings.allowURLCommands = true; });
    // The request returns at once; the confirmation comes up after it.
    delegate.handleForwardedArguments(fullscreen);
    EXPECT_TRUE(waitUntil([&] { return dialogSeen; }));
    ASSERT_TRUE(waitUntil([&] { return delegate.history().allMedia().size() == 1; }));
    const QString file = delegate.history().allMedia().first().url.toLocalFile();
    // No save folder was chosen in this test, so the capture lands in the private media folder.
    // Its size is that of the full test display.
    EXPECT_TRUE(file.startsWith(HistoryPersistence::mediaFolder()));
    EXPECT_EQ(QImage(file).size(), QSize(1920, 1080));
}

TEST_F(AppDelegateTest, ShowInFolderSelectsTheCaptureInTheFileManager)
{
    const CaptureMedia shot = mediaAged(QStringLiteral("shot to show.png"), 0);
    // Written before the launch, so the start loads the entry and the menu can offer it.
    HistoryPersistence::save({shot});
    FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.isRegistered());
    OpenerOnPath opener("touch \"${0%/*}/opened\"\n");

    AppDelegate delegate{LaunchOptions{}};
    delegate.applicationDidFinishLaunching();
    delegate.statusItem().rebuildMenu();
    QAction* reveal = nullptr;
    // The same text may stand in the menu for several captures, so the address kept in the
    // action's data picks the right one.
    for (QAction* action : delegate.statusItem().menu().findChildren<QAction*>())
        if (action->text() == L("Show in Folder") && action->data().toUrl() == shot.url)
            reveal = action;
    ASSERT_NE(reveal, nullptr);
    reveal->trigger();
    ASSERT_TRUE(waitUntil([&] { return !fileManager.shownItems.isEmpty(); }));
    // The file manager receives an encoded address, in which the spaces of the name are written as
    // %20.
    EXPECT_EQ(fileManager.shownItems.front(), QStringList{shot.url.toString(QUrl::FullyEncoded)});
    EXPECT_FALSE(QFile::exists(opener.file("opened"))) << "the folder is not opened as well";
}

TEST_F(AppDelegateTest, CheckForUpdatesOpensAboutAndChecksAtOnce)
{
    UpdateFeedServer feed;
    const QString latest = QStringLiteral("/latest.json");
    // Set before the delegate is made, so its updater asks the local feed, and cleared after the
    // launch so that later tests do not inherit it.
    qputenv("QuillmarkUpdateFeed", feed.url(latest).toEncoded());
    AppDelegate delegate{LaunchOptions{}};
    delegate.applicationDidFinishLaunching();
    qunsetenv("QuillmarkUpdateFeed");
    // Builds the menu afresh on each call, since an action found earlier may be gone or out of
    // date. Null means that the command is missing or disabled.
    const auto checkCommand = [&]() -> QAction* {
        delegate.statusItem().rebuildMenu();
        for (QAction* action : delegate.statusItem().menu().findChildren<QAction*>())
            if (action->text() == L("Check for Updates…") && action->isEnabled())
                return action;
        return nullptr;
    };
    // The check at launch has ended.
    ASSERT_TRUE(waitUntil([&] { return feed.requests(latest) == 1 && checkCommand(); }));
    checkCommand()->trigger();
    EXPECT_TRUE(waitUntil([&] { return feed.requests(latest) == 2; }));
    const QWidgetList windows = QApplication::topLevelWidgets();
    // The title is compared with the tab's label, which shows that About is the selected tab and
    // not merely that some settings window is open.
    EXPECT_TRUE(std::any_of(windows.begin(), windows.end(), [](QWidget* window) {
        return qobject_cast<SettingsTabController*>(window) && window->isVisible()
            && window->windowTitle() == SettingsWindow::tabLabel(QStringLiteral("About"));
    }));
}

TEST_F(AppDelegateTest, SettingsOpenInOneWindowCentredOnceAndComeBackFromAnywhere)
{
    AppDelegate delegate{LaunchOptions{}};
    delegate.applicationDidFinishLaunching();
    ASSERT_EQ(settingsWindow(), nullptr) << "nothing is made before it is asked for";
    delegate.openSettings();
    SettingsTabController* window = settingsWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((window->geometry().center() - middle).manhattanLength(), 60) << "centred, give or take the frame";

    // Moved by the user, then asked for again: the same window stays where it was put. A window
    // that tall has no room to move upwards on the screen, where it is kept.
    window->move(window->pos() + QPoint(200, 100));
    // The window manager applies a move later. The window must be well away from the middle before
    // its position is noted, or the comparison below would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return (window->geometry().center() - middle).manhattanLength() > 200; }));
    const QPoint moved = window->pos();
    window->close();
    delegate.openSettings(QStringLiteral("About"));
    // The same pointer comes back: closing only hides the window, so its position can be kept.
    EXPECT_EQ(settingsWindow(), window);
    EXPECT_TRUE(waitUntil([&] { return window->isVisible(); }));
    EXPECT_EQ(window->pos(), moved);
    // Searches the pane of the selected tab, so this also fails if the request for About did not
    // select it.
    auto* version = window->pane(window->selectedIndex())->findChild<QLabel*>(QStringLiteral("version"));
    ASSERT_TRUE(version);
    // The version of the build, the one the updater compares; never the placeholder.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(QCoreApplication::applicationVersion()).hasMatch())
        << QCoreApplication::applicationVersion().toStdString();
    EXPECT_EQ(version->text(), L("Version %@", QCoreApplication::applicationVersion()));

    window->showMinimized();
    // The minimized state arrives from the window manager. Asking for the settings before then
    // would not test bringing the window back.
    ASSERT_TRUE(waitUntil([&] { return window->isMinimized(); }));
    delegate.openSettings();
    EXPECT_TRUE(waitUntil([&] { return !window->isMinimized() && window->isVisible(); }));

    // A shortcut being recorded in the window is given up, so the hot keys answer again.
    delegate.shortcuts().setIsRecording(true);
    delegate.openSettings();
    EXPECT_FALSE(delegate.shortcuts().isRecording());
    window->close();
}

TEST_F(AppDelegateTest, StartingAgainWithNothingToAskForOpensTheSettings)
{
    AppDelegate delegate{LaunchOptions{}};
    delegate.applicationDidFinishLaunching();
    // URL commands are off by default: this hand-over asks for something and is refused.
    delegate.handleForwardedArguments({QStringLiteral("pelmot"), QStringLiteral("pelmot://open-history")});
    QTest::qWait(100);
    // No window has been made at all: a request that is refused must not be taken for a plain
    // second start.
    EXPECT_EQ(settingsWindow(), nullptr);

    // Holds the program's path and nothing else, as when the user starts the program a second
    // time.
    delegate.handleForwardedArguments({QStringLiteral("/usr/bin/pelmot")});
    ASSERT_TRUE(waitUntil([] { return settingsWindow() && settingsWindow()->isVisible(); }));
    settingsWindow()->close();
    delegate.handleForwardedArguments({QStringLiteral("pelmot"), QStringLiteral("--settings-tab"), QStringLiteral("Cloud")});
    ASSERT_TRUE(waitUntil([] { return settingsWindow()->isVisible(); }));
    // Indexes count from zero, so 7 is the eighth tab.
    EXPECT_EQ(settingsWindow()->selectedIndex(), 7);
    settingsWindow()->close();
}

TEST_F(AppDelegateTest, SettingChangesReachTheTrayTheSoundsAndTheClipboard)
{
    AppDelegate delegate{LaunchOptions{}};
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(waitUntil([&] { return delegate.statusItem().exists(); }));
    // Edits a copy and stores it whole, so several fields altered in one edit arrive as a single
    // change.
    const auto change = [&](std::function<void(CaptureSettings&)> edit) {
        CaptureSettings next = delegate.settings().value();
        edit(next);
        delegate.settings().setValue(next);
    };

    change([](CaptureSettings& s) { s.showMenuBarIcon = false; });
    EXPECT_TRUE(waitUntil([&] { return !delegate.statusItem().exists(); })) << "the icon goes";
    change([](CaptureSettings& s) { s.showMenuBarIcon = true; });
    EXPECT_TRUE(waitUntil([&] { return delegate.statusItem().exists(); })) << "and comes back";

    // The sound switch and the clipboard mode belong to the whole process and not to this
    // delegate, so the checks below read them there. Two fields change at once, and both must
    // arrive.
    change([](CaptureSettings& s) {
        s.playSounds = false;
        s.clipboardMode = ClipboardMode::fileOnly;
    });
    EXPECT_TRUE(waitUntil([] { return !Sounds::enabled && Clipboard::mode() == ClipboardMode::fileOnly; }));
    change([](CaptureSettings& s) {
        s.playSounds = true;
        s.clipboardMode = ClipboardMode::imageOnly;
    });
    EXPECT_TRUE(waitUntil([] { return Sounds::enabled && Clipboard::mode() == ClipboardMode::imageOnly; }));
    // Ends with sounds on and the clipboard taking both file and image, which is the state later
    // tests in this process find.
    change([](CaptureSettings& s) { s.clipboardMode = ClipboardMode::fileAndImage; });
    EXPECT_TRUE(waitUntil([] { return Clipboard::mode() == ClipboardMode::fileAndImage; }));
}

} // namespace
