// ctest-labels: gui
#include "AnnotateEditor/AnnotateOptions.h"
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Platform/DesktopOpener.h"
#include "Quillmark/Cloud/CloudStore.h"
#include "Quillmark/Onboarding/SystemScreenshotShortcuts.h"
#include "Quillmark/Settings/AdvancedPane.h"
#include "Quillmark/Settings/AfterCaptureTable.h"
#include "Quillmark/Settings/FolderMenu.h"
#include "Quillmark/Settings/GeneralPane.h"
#include "Quillmark/Settings/RecordingPane.h"
#include "Quillmark/Settings/SettingsTabController.h"
#include "Quillmark/Settings/SettingsWindow.h"
#include "Quillmark/Settings/StepSlider.h"
#include "Quillmark/Settings/WallpaperPane.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "Quillmark/Shared/ShortcutStore.h"
#include "support/ChildProcesses.h"
#include "support/OpenerOnPath.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPromise>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QThread>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <variant>

using namespace pelmot;

namespace {

// Drives the settings window, and some panes on their own, through clicks, keys, the wheel and
// injected choosers, and checks that controls, settings store and saved record agree. build()
// makes fresh stores over a temporary defaults file and a window over them; control() then finds
// widgets by object name and perform() applies a Click, Choose or Slide. Layout tests show the
// window and let its animations come to rest before they read sizes. The language, the annotate
// switches and the stored recording page are kept in the process-wide standard defaults instead,
// so they outlive a fixture.
struct Click {};
// Counts presses of Down from the first entry, which is not always the row, because a separator is
// passed over. Among the recognition languages row 0 is the automatic choice, row 1 the separator,
// row 2 en-US and row 3 uk-UA, so index 2 picks uk-UA.
struct Choose {
    int index;
};
// A slider position, which may differ from what is stored: 100 on windowPadding is stored as 100,
// but 4 on quickAccessSize stands for extraLarge and 0 on historyRetention for never.
struct Slide {
    int value;
};
using Action = std::variant<Click, Choose, Slide>;

// One row of the control table: the widget's object name, what to do to it, and how to recognise
// the result in the settings.
struct ControlCase {
    const char* control;
    Action action;
    // Has to be false before the action and true after it, so it must name a value that differs
    // from the one in force at the start. For videoFPS that means 60 must not be the default.
    std::function<bool(const CaptureSettings&)> changed;
    // What must hold before the control is enabled at all.
    std::function<void(CaptureSettings&)> given = [](CaptureSettings&) {};
};

// Position among the window's tabs, counted from zero. The pages inside the Recording pane have a
// numbering of their own.
constexpr int recordingTab = 4;
// The pages run General, Video, Audio & Camera, GIF, so counted from zero the audio page is 2.
constexpr int audioAndCameraPage = 2;

class SettingsWindowTest : public ::testing::Test {
protected:
    // The temporary defaults file does not cover the language, which is read from the standard
    // defaults. A value left there by one test could otherwise decide the language of the next.
    void SetUp() override { platform::Defaults::standard().remove(QString::fromLatin1(L10n::defaultsKey)); }

    // Both devices carry the same title and differ only in their identifier, so a menu that told
    // its entries apart by title could not store "usb-2" for the second one.
    static RecordingDevices twoMicrophones()
    {
        RecordingDevices devices;
        devices.microphones = [] { return QList<RecordingDevices::Device>{{"usb-1", "USB Microphone"}, {"usb-2", "USB Microphone"}}; };
        return devices;
    }

    // Makes both stores anew over the same defaults object, so a record put there beforehand is
    // what the new window shows. Tests that need other services, or a pane without a window, fill
    // the stores themselves instead of calling this.
    void build(RecordingDevices devices = twoMicrophones(), Transcriber::ModelCheck speechModels = Transcriber::defaultModelCheck())
    {
        store = std::make_unique<SettingsStore>(defaults);
        shortcuts = std::make_unique<ShortcutStore>(defaults);
        SettingsWindow::Services services;
        services.devices = std::move(devices);
        services.speechModels = std::move(speechModels);
        // Already finished, so the language menu can be found straight after build() without
        // running the event loop.
        services.ocrLanguages = QtFuture::makeReadyFuture(QStringList{"en-US", "uk-UA"});
        window.reset(SettingsWindow::make(*store, *shortcuts, cloud, services));
    }

    // The window shown on its Cloud pane and at rest; the server group's disclosure button.
    QToolButton* openCloudPane()
    {
        build();
        window->show();
        // Failure is reported by a null result because the ASSERT macros can only be used in
        // functions that return void; the callers assert on the pointer.
        if (!QTest::qWaitForWindowExposed(window.get()) || !window->selectNamed("Cloud"))
            return nullptr;
        auto* disclosure = control<QToolButton>("serverDisclosure");
        // Waiting for rest matters to the callers: they read the window's height next as the
        // height with the group closed, and a height caught in mid-animation would spoil each
        // later comparison.
        if (!disclosure || !test::waitUntil([&] { return disclosure->isVisible() && resting(); }))
            return nullptr;
        return disclosure;
    }

    // No height or fade of the window is still on its way.
    bool resting() const { return test::animationsAtRest(*window); }

    // Goes through the tabs in order and returns the first widget that matches both name and type,
    // or null. It also reaches tabs that were never selected, so it can be used right after
    // build(). Should two panes use one name, the earlier tab wins.
    template <typename T = QWidget>
    T* control(const char* name) const
    {
        for (int tab = 0; tab < window->labels().size(); ++tab)
            if (auto* found = window->pane(tab)->findChild<T*>(QString::fromLatin1(name)))
                return found;
        return nullptr;
    }

    // An ASSERT in here ends only this function, not the test that called it. The caller therefore
    // still has to check the outcome, as the control table does with its predicate.
    void perform(const char* name, const Action& action)
    {
        if (std::holds_alternative<Click>(action)) {
            // click() does nothing on a disabled button, which is why a case whose control starts
            // out disabled needs a given step.
            auto* button = control<QAbstractButton>(name);
            ASSERT_TRUE(button) << name;
            button->click();
        } else if (const auto* choose = std::get_if<Choose>(&action)) {
            // A device menu gets its entries once they have been listed.
            ASSERT_TRUE(test::waitUntil([&] {
                // Looked up afresh on each try, so a menu that does not exist yet is waited for in
                // the same way as one that is still empty.
                auto* menu = control<QComboBox>(name);
                return menu && choose->index < menu->count();
            })) << name;
            auto* menu = control<QComboBox>(name);
            // The keyboard reports a choice the way a pick from the open list does.
            QTest::keyClick(menu, Qt::Key_Home);
            for (int i = 0; i < choose->index; ++i)
                QTest::keyClick(menu, Qt::Key_Down);
        } else {
            // The StepSlider is tried first because the value goes to the QSlider inside it. A
            // QSlider reports only a real change, so a case must ask for a position other than the
            // current one or nothing would be written.
            const int value = std::get<Slide>(action).value;
            if (auto* steps = control<StepSlider>(name))
                steps->findChild<QSlider*>()->setValue(value);
            else if (auto* slider = control<QSlider>(name))
                slider->setValue(value);
            else
                FAIL() << name;
        }
    }

    // Works on the tab bar directly, so the window need not be shown. QTabBar reports a change
    // only when the index differs, so tests that want a page shown anew go to page 0 first and
    // then come back.
    void showRecordingPage(int page) const { window->pane(recordingTab)->findChild<QTabBar*>()->setCurrentIndex(page); }

    // The raw bytes of the saved record, or an empty array when none is saved. Bytes reveal a
    // rewrite that comparing decoded settings might miss.
    QByteArray stored() const { return defaults.data(QString::fromLatin1(CaptureSettings::defaultsKey)).value_or(QByteArray()); }

    QTemporaryDir dir;
    // Needs m_dir's counterpart dir to exist already, so the order of these two members must stay.
    platform::Defaults defaults{dir.filePath("defaults.json")};
    // Shared by each window that build() makes during a test, unlike the two settings stores,
    // which are replaced.
    CloudStore cloud;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<ShortcutStore> shortcuts;
    // Declared last so that it is destroyed first: members go in reverse order, and the window was
    // made over the stores and the cloud store above.
    std::unique_ptr<SettingsTabController> window;
};

TEST_F(SettingsWindowTest, EveryControlWritesItsOwnFieldAndSavesAtOnce)
{
    using S = const CaptureSettings&;
    // The predicates also record the defaults: playSounds starts on, as its click must turn it
    // off, and showDockIcon starts off. Several rows of the after-capture table name the other
    // column too. For afterScreenshot.pin, afterRecording.pin must still be off, so a click that
    // wrote both columns would fail.
    const std::vector<ControlCase> cases{
        // General
        {"playSounds", Click{}, [](S s) { return !s.playSounds; }},
        {"showMenuBarIcon", Click{}, [](S s) { return !s.showMenuBarIcon; }},
        {"showDockIcon", Click{}, [](S s) { return s.showDockIcon; }},
        {"hideDesktopIconsWhileCapturing", Click{}, [](S s) { return s.hideDesktopIconsWhileCapturing; }},
        {"afterScreenshot.pin", Click{}, [](S s) { return s.afterScreenshot.pin && !s.afterRecording.pin; }},
        {"afterScreenshot.openEditor", Click{}, [](S s) { return s.afterScreenshot.openEditor && !s.afterRecording.openEditor; }},
        {"afterRecording.upload", Click{}, [](S s) { return s.afterRecording.upload && !s.afterScreenshot.upload; }},
        {"afterRecording.showQuickAccess", Click{}, [](S s) { return !s.afterRecording.showQuickAccess && s.afterScreenshot.showQuickAccess; }},
        {"afterScreenshot.copyToClipboard", Click{}, [](S s) { return s.afterScreenshot.copyToClipboard; }},
        {"afterRecording.save", Click{}, [](S s) { return s.afterRecording.save; }},
        // Wallpaper
        {"wallpaper.color", Click{}, [](S s) { return s.wallpaper == Wallpaper::color("#3A3F47"); }},
        {"windowOnWallpaper.true", Click{}, [](S s) { return s.windowOnWallpaper; }},
        {"windowPadding", Slide{100}, [](S s) { return s.windowPadding == 100; }, [](CaptureSettings& s) { s.windowOnWallpaper = true; }},
        {"windowShadow", Click{}, [](S s) { return !s.windowShadow; }},
        // Quick Access
        {"quickAccessEdge", Choose{0}, [](S s) { return s.quickAccessEdge == ScreenEdge::left; }},
        {"quickAccessScreen", Click{}, [](S s) { return s.quickAccessScreen == QuickAccessScreen::main; }},
        {"quickAccessSize", Slide{4}, [](S s) { return s.quickAccessSize == OverlaySize::extraLarge; }},
        {"quickAccessAutoCloseAction", Choose{1}, [](S s) { return s.quickAccessAutoCloseAction == AutoCloseAction::saveAndClose; }},
        {"quickAccessAutoCloseSeconds", Choose{5}, [](S s) { return s.quickAccessAutoCloseSeconds == 120; }},
        {"quickAccessAutoClose", Click{}, [](S s) { return !s.quickAccessAutoClose; }},
        {"quickAccessCloseAfterDragging", Click{}, [](S s) { return !s.quickAccessCloseAfterDragging; }},
        {"quickAccessAskForDestination", Choose{1}, [](S s) { return s.quickAccessAskForDestination; }},
        // Recording
        {"showRecordingControls", Click{}, [](S s) { return !s.showRecordingControls; }},
        {"showRecordingTime", Click{}, [](S s) { return !s.showRecordingTime; }},
        {"scaleRetinaVideosTo1x", Click{}, [](S s) { return s.scaleRetinaVideosTo1x; }},
        {"showCursorInRecordings", Click{}, [](S s) { return !s.showCursorInRecordings; }},
        {"highlightClicks", Click{}, [](S s) { return s.highlightClicks; }},
        {"clickHighlightColor", Choose{4}, [](S s) { return s.clickHighlightColor == ClickHighlightColor::purple; },
         [](CaptureSettings& s) { s.highlightClicks = true; }},
        {"showKeystrokes", Click{}, [](S s) { return s.showKeystrokes; }},
        {"rememberLastRecordingArea", Click{}, [](S s) { return !s.rememberLastRecordingArea; }},
        {"dimScreenWhileRecording", Click{}, [](S s) { return s.dimScreenWhileRecording; }},
        {"showCountdown", Click{}, [](S s) { return !s.showCountdown; }},
        {"videoFPS", Choose{2}, [](S s) { return s.videoFPS == 60; }},
        {"videoCodec", Choose{1}, [](S s) { return s.videoCodec == VideoCodec::hevc; }},
        {"maxVideoResolution", Choose{3}, [](S s) { return s.maxVideoResolution == 1920; }},
        {"uploadVideoResolution", Choose{3}, [](S s) { return s.uploadVideoResolution == 0; }},
        {"uploadVideoQuality", Choose{0}, [](S s) { return s.uploadVideoQuality == VideoUploadQuality::high; }},
        {"compressVideosBeforeUpload", Click{}, [](S s) { return !s.compressVideosBeforeUpload; }},
        {"afterRecording.openEditor", Click{}, [](S s) { return s.afterRecording.openEditor && !s.afterScreenshot.openEditor; }},
        {"recordSystemAudio", Click{}, [](S s) { return s.recordSystemAudio; }},
        {"recordMicrophone", Click{}, [](S s) { return s.recordMicrophone; }},
        {"microphoneDeviceID", Choose{2}, [](S s) { return s.microphoneDeviceID == QStringLiteral("usb-2"); },
         [](CaptureSettings& s) { s.recordMicrophone = true; }},
        {"mixAudioTracks", Click{}, [](S s) { return !s.mixAudioTracks; },
         [](CaptureSettings& s) { s.recordMicrophone = s.recordSystemAudio = true; }},
        {"monoAudio", Click{}, [](S s) { return s.monoAudio; }},
        {"recordCamera", Click{}, [](S s) { return s.recordCamera; }},
        {"cameraSize", Choose{2}, [](S s) { return s.cameraSize == CameraBubbleSize::large; }},
        {"cameraShape", Choose{1}, [](S s) { return s.cameraShape == CameraBubbleShape::roundedSquare; }},
        {"transcribeRecordings", Click{}, [](S s) { return !s.transcribeRecordings; }},
        {"gifFPS", Choose{3}, [](S s) { return s.gifFPS == 30; }},
        {"gifMaxWidth", Choose{3}, [](S s) { return s.gifMaxWidth == 10000; }},
        // Screenshots
        {"imageFormat", Choose{1}, [](S s) { return s.imageFormat == ImageFormat::jpg; }},
        {"scaleRetinaTo1x", Click{}, [](S s) { return s.scaleRetinaTo1x; }},
        {"convertToSRGB", Click{}, [](S s) { return s.convertToSRGB; }},
        {"addFrameBorder", Click{}, [](S s) { return s.addFrameBorder; }},
        {"selfTimerSeconds", Choose{2}, [](S s) { return s.selfTimerSeconds == 10; }},
        {"showCursorInScreenshots", Click{}, [](S s) { return s.showCursorInScreenshots; }},
        {"freezeScreen", Click{}, [](S s) { return s.freezeScreen; }},
        {"crosshairLines", Choose{1}, [](S s) { return s.crosshairLines; }},
        {"showMagnifier", Click{}, [](S s) { return s.showMagnifier; }},
        // Cloud
        {"cloudQuality", Choose{0}, [](S s) { return s.cloudQuality == CloudQuality::original; }},
        {"cloudCopyDirectLink", Choose{1}, [](S s) { return s.cloudCopyDirectLink; }},
        {"cloudCopyLink", Click{}, [](S s) { return !s.cloudCopyLink; }},
        {"cloudShowRecentUploads", Click{}, [](S s) { return !s.cloudShowRecentUploads; }},
        {"cloudAskForOptions", Click{}, [](S s) { return s.cloudAskForOptions; }},
        // Advanced
        {"askForNameAfterCapture", Click{}, [](S s) { return s.askForNameAfterCapture; }},
        {"retinaSuffix", Click{}, [](S s) { return !s.retinaSuffix; }},
        {"clipboardMode", Choose{2}, [](S s) { return s.clipboardMode == ClipboardMode::fileOnly; }},
        {"pinnedRoundedCorners", Click{}, [](S s) { return !s.pinnedRoundedCorners; }},
        {"pinnedShadow", Click{}, [](S s) { return !s.pinnedShadow; }},
        {"pinnedBorder", Click{}, [](S s) { return s.pinnedBorder; }},
        {"historyRetention", Slide{0}, [](S s) { return s.historyRetention == HistoryRetention::never; }},
        {"rememberLastSelection", Click{}, [](S s) { return !s.rememberLastSelection; }},
        {"ocrLanguage", Choose{2}, [](S s) { return s.ocrLanguage == QStringLiteral("uk-UA"); }},
        {"ocrKeepLineBreaks", Click{}, [](S s) { return !s.ocrKeepLineBreaks; }},
        {"allowURLCommands", Click{}, [](S s) { return s.allowURLCommands; }},
    };
    for (const ControlCase& entry : cases) {
        // Without this the new store would load what the previous case saved, and its changes
        // would add up.
        defaults.remove(QString::fromLatin1(CaptureSettings::defaultsKey));
        build();
        // The device menus are filled only once this page is shown, and the microphone case waits
        // for their entries.
        showRecordingPage(audioAndCameraPage);
        // Runs for each case, even with the empty default step. As modify() saves without
        // comparing, a record already exists before the action, so the saved record can match at
        // the end only if the action wrote it again.
        store->modify(entry.given);
        // Keeps the case from passing for nothing: a predicate that already holds would say
        // nothing about the control. It also fails when a default changes, and then the row needs
        // another value.
        ASSERT_FALSE(entry.changed(store->value())) << entry.control;
        perform(entry.control, entry.action);
        EXPECT_TRUE(entry.changed(store->value())) << entry.control;
        // Read from the defaults without turning the event loop first, so a save put off until
        // later would fail here.
        EXPECT_EQ(CaptureSettings::load(defaults), store->value()) << entry.control << " was not saved";
    }
}

TEST_F(SettingsWindowTest, ControlsFollowChangesMadeElsewhere)
{
    build();
    // The change goes through the store and touches no widget, so the controls can learn of it
    // only by the store's notification.
    store->modify([](CaptureSettings& s) {
        s.playSounds = false;
        s.videoCodec = VideoCodec::hevc;
        // Off is the default as well; it is set here to state the condition for the disabled
        // colour menu checked below.
        s.highlightClicks = false;
        s.afterRecording.openEditor = true;
    });
    EXPECT_FALSE(control<QAbstractButton>("playSounds")->isChecked());
    EXPECT_EQ(control<QComboBox>("videoCodec")->currentIndex(), 1);
    EXPECT_FALSE(control<QComboBox>("clickHighlightColor")->isEnabled());
    // The Recording pane's editor switch and the table's cell are the same flag.
    EXPECT_TRUE(control<QAbstractButton>("afterRecording.openEditor")->isChecked());
}

TEST_F(SettingsWindowTest, UnknownStoredValuesAreKeptAndShownUnselected)
{
    // The numbers are ones the menus do not offer, the microphone is not among the two listed, and
    // the padding lies beyond its slider. The record is written before build(), so the store loads
    // it as it starts.
    defaults.set(QString::fromLatin1(CaptureSettings::defaultsKey),
                 QByteArray(R"({"videoFPS": 25, "gifFPS": 7, "gifMaxWidth": 500, "maxVideoResolution": 1000, "uploadVideoResolution": 360,
                                "quickAccessAutoCloseSeconds": 7, "selfTimerSeconds": 4, "microphoneDeviceID": "unplugged",
                                "windowPadding": 500, "historyRetention": "forever"})"));
    const QByteArray before = stored();
    build();
    // With no matching entry a menu must show nothing selected. Falling back to the first or the
    // nearest entry would present a setting the user does not have.
    for (const char* name : {"videoFPS", "gifFPS", "gifMaxWidth", "maxVideoResolution", "uploadVideoResolution", "quickAccessAutoCloseSeconds",
                             "selfTimerSeconds", "microphoneDeviceID"})
        EXPECT_EQ(control<QComboBox>(name)->currentIndex(), -1) << name;
    // The slider stops at 160 while the store must go on holding 500, as checked below. Writing
    // the slider's position back would lose the stored value.
    EXPECT_EQ(control<QSlider>("windowPadding")->value(), 160);
    EXPECT_EQ(control<StepSlider>("historyRetention")->index(), 4);
    window->show();
    // Selecting a tab shows its pane, which gives each control the chance to take its initial
    // value for a user's choice and save it.
    for (int tab = 0; tab < window->labels().size(); ++tab)
        window->select(tab);
    EXPECT_EQ(stored(), before) << "showing the window wrote the settings";
    EXPECT_EQ(store->value().windowPadding, 500);
    EXPECT_EQ(store->value().historyRetention, HistoryRetention::forever);
}

TEST_F(SettingsWindowTest, AnnotateSwitchesLiveUnderTheirOwnKeys)
{
    auto& standard = platform::Defaults::standard();
    // These keys are in the standard defaults, beyond the fixture's file, so values from an
    // earlier run are cleared to let the switches start from their own defaults: inverse arrow
    // off, smooth drawing on.
    for (const char* key : {AnnotateOptions::inverseArrowKey, AnnotateOptions::smoothDrawingKey, AnnotateOptions::objectShadowKey, AnnotateOptions::alwaysOnTopKey})
        standard.remove(QString::fromLatin1(key));
    const QString recordKey = QString::fromLatin1(CaptureSettings::defaultsKey);
    // The standard defaults may hold a settings record already, so the test remembers what is
    // there and compares with it later instead of expecting none.
    const auto standardRecord = standard.data(recordKey);
    build();
    EXPECT_FALSE(control<QAbstractButton>(AnnotateOptions::inverseArrowKey)->isChecked());
    EXPECT_TRUE(control<QAbstractButton>(AnnotateOptions::smoothDrawingKey)->isChecked());
    // Clicked twice to see both values written: the switch starts on, so the first click stores
    // false and the second true.
    control<QAbstractButton>(AnnotateOptions::smoothDrawingKey)->click();
    EXPECT_EQ(standard.boolean(QString::fromLatin1(AnnotateOptions::smoothDrawingKey)), false);
    control<QAbstractButton>(AnnotateOptions::smoothDrawingKey)->click();
    EXPECT_EQ(standard.boolean(QString::fromLatin1(AnnotateOptions::smoothDrawingKey)), true);
    control<QAbstractButton>(AnnotateOptions::alwaysOnTopKey)->click();
    EXPECT_EQ(standard.boolean(QString::fromLatin1(AnnotateOptions::alwaysOnTopKey)), true);
    // Neither settings record was written: not the store's, nor one in the switches' own defaults.
    EXPECT_FALSE(defaults.contains(recordKey));
    EXPECT_EQ(standard.data(recordKey), standardRecord);
}

TEST_F(SettingsWindowTest, ResetAsksFirstAndKeepsShortcuts)
{
    store = std::make_unique<SettingsStore>(defaults);
    shortcuts = std::make_unique<ShortcutStore>(defaults);
    store->modify([](CaptureSettings& s) { s.playSounds = false; });
    // Clears one shortcut so that the bindings differ from what they were. If the reset touched
    // shortcuts, the comparison with keys at the end would show it.
    shortcuts->set(std::nullopt, AppCommand::captureArea);
    const auto keys = shortcuts->hotKeys();
    // Refusal comes first, while there is still a change to lose: playSounds stays false.
    // Agreement then brings back the default, true. That is why the value equals confirmed in both
    // rounds.
    for (const bool confirmed : {false, true}) {
        // The last argument answers the question the reset asks, so no dialog opens. The pane
        // stands alone here, without a window around it.
        AdvancedPane pane(*store, {}, [confirmed] { return confirmed; });
        pane.findChild<QAbstractButton*>(QStringLiteral("reset"))->click();
        EXPECT_EQ(store->value().playSounds, confirmed) << confirmed;
    }
    EXPECT_EQ(CaptureSettings::load(defaults), CaptureSettings(CaptureSettings::defaultSaveFolder()));
    EXPECT_EQ(shortcuts->hotKeys(), keys);
}

TEST_F(SettingsWindowTest, TabsAreFoundByTheirNameInEitherLanguage)
{
    for (AppLanguage language : {AppLanguage::en, AppLanguage::uk}) {
        // Set before build(), because the labels are taken when the window is made.
        L10n::setLanguage(language);
        build();
        EXPECT_EQ(window->labels().size(), 10);
        EXPECT_EQ(window->labels().front(), SettingsWindow::tabLabel("General"));
        // The lookup takes the English name in both rounds, while the label and the window title
        // are compared with the translated text from tabLabel().
        ASSERT_TRUE(window->selectNamed("About"));
        EXPECT_EQ(window->selectedIndex(), 9);
        EXPECT_EQ(window->windowTitle(), SettingsWindow::tabLabel("About"));
        ASSERT_TRUE(window->selectNamed("Cloud"));
        EXPECT_EQ(window->selectedIndex(), 7);
        // An unknown name is answered with false and must leave the selection alone, so the index
        // is still that of Cloud.
        EXPECT_FALSE(window->selectNamed("Nonsense"));
        EXPECT_EQ(window->selectedIndex(), 7);
    }
    // The loop ended with Ukrainian, so the label is still expected in that language here.
    EXPECT_EQ(SettingsWindow::tabLabel("Shortcuts"), QStringLiteral("Клавіші"));
    L10n::setLanguage(AppLanguage::en);
}

// Tabbed windows on this desktop move between their tabs by keys, wherever the focus is; without
// them nine of the ten panes would need the mouse.
TEST_F(SettingsWindowTest, TheTabbedWindowKeysMoveBetweenTheTabsFromInsideAPane)
{
    build();
    window->show();
    // Keyboard focus goes only to a widget in the active window, so without this the focus checks
    // below could not hold.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Each step starts where the last one ended: from 0 to 1 and 2, back to 1 and 0, then round
    // the end from 0 to 9 and from 9 to 0. Qt reports Shift+Tab as Key_Backtab, which is why the
    // backward rows use that key.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int selected;
    } steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_PageDown, Qt::ControlModifier, 2},
        {Qt::Key_PageUp, Qt::ControlModifier, 1},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 9},
        {Qt::Key_Tab, Qt::ControlModifier, 0},
    };
    for (const auto& step : steps) {
        // Fetched anew in each step because the previous one changed the tab, and the focus has to
        // start inside the pane now shown.
        const QList<QWidget*> controls = window->pane(window->selectedIndex())->findChildren<QWidget*>();
        const auto reachable = std::find_if(controls.begin(), controls.end(), [this](QWidget* control) {
            // Rows that are hidden at the moment are passed over, since a hidden widget cannot
            // hold the focus.
            return (control->focusPolicy() & Qt::TabFocus) && control->isVisibleTo(window.get());
        });
        ASSERT_NE(reachable, controls.end()) << window->selectedIndex();
        (*reachable)->setFocus();
        // The key goes to the widget that really has the focus, which may be another than the one
        // asked, for example when it hands its focus on to a child.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused && window->isAncestorOf(focused));
        QTest::keyClick(focused, step.key, step.modifiers);
        EXPECT_EQ(window->selectedIndex(), step.selected);
        EXPECT_EQ(window->windowTitle(), window->labels().at(step.selected));
    }
}

TEST_F(SettingsWindowTest, SwitchingTabsKeepsTheTopLeftCornerAndFitsThePane)
{
    build();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Taken once the window is exposed, so that its first placement on the screen is not mistaken
    // for a move caused by a tab.
    const QPoint corner = window->pos();
    const auto resized = [this] { return test::animationsAtRest(*window); };
    window->selectNamed("Shortcuts");
    ASSERT_TRUE(test::waitUntil(resized));
    // The height with the Shortcuts pane, which must be the taller of the two for the next step to
    // make the window shrink.
    const int tall = window->height();
    window->selectNamed("Annotate");
    ASSERT_TRUE(test::waitUntil(resized));
    EXPECT_LT(window->height(), tall);
    EXPECT_EQ(window->pos(), corner);
    // Window height less pane height is what surrounds the pane. It has to be the same for
    // Annotate, pane 6, and Shortcuts, pane 2; a difference would mean that one of them was
    // stretched or squeezed.
    EXPECT_EQ(window->height() - window->pane(6)->height(), tall - window->pane(2)->height());
}

TEST_F(SettingsWindowTest, EachRecordingSubTabFitsTheWindowToItsOwnRows)
{
    build();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->selectNamed("Recording");
    auto* tabs = window->pane(4)->findChild<QTabBar*>();
    ASSERT_TRUE(tabs);
    std::vector<int> heights;
    for (int i = 0; i < tabs->count(); ++i) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
        // With false the window takes its new height at once, so it can be read on the next line
        // without waiting for an animation.
        window->fitWindow(false);
        heights.push_back(window->height());
    }
    // General, Video, Audio & Camera, GIF: each shorter than the audio page, GIF the shortest.
    EXPECT_LT(heights[0], heights[2]);
    EXPECT_LT(heights[1], heights[2]);
    EXPECT_LT(heights[3], heights[1]);
}

TEST_F(SettingsWindowTest, ChoosingAnotherLanguageOffersTheRelaunch)
{
    store = std::make_unique<SettingsStore>(defaults);
    shortcuts = std::make_unique<ShortcutStore>(defaults);
    // The relaunch is passed in as a function, so the test counts requests and the process goes on
    // running.
    int relaunches = 0;
    GeneralPane pane(*store, *shortcuts, [&] { ++relaunches; });
    // A child of a hidden widget is never visible, so without this the check in choose() would be
    // false for both languages.
    pane.show();
    auto* picker = pane.findChild<QComboBox*>(QString::fromLatin1(L10n::defaultsKey));
    ASSERT_TRUE(picker);
    QPushButton* relaunch = nullptr;
    for (auto* button : pane.findChildren<QPushButton*>())
        if (button->text() == L("Relaunch"))
            relaunch = button;
    ASSERT_TRUE(relaunch);
    ASSERT_EQ(picker->count(), 2);
    // QComboBox sends activated only for a user's choice, not for setCurrentIndex(), so the signal
    // is sent by hand. The result tells whether the relaunch is then on offer.
    const auto choose = [&](int index) {
        picker->setCurrentIndex(index);
        emit picker->activated(index);
        return relaunch->isVisible();
    };
    // Only the language other than the one this run started in asks for the relaunch.
    const bool firstAsks = choose(0);
    // The test does not fix which language the run started in. It only requires that exactly one
    // of the two entries asks for a relaunch.
    EXPECT_NE(choose(1), firstAsks);
    EXPECT_EQ(relaunches, 0);
    // Goes back to the entry that asks, so that the button is on show when it is clicked.
    choose(firstAsks ? 0 : 1);
    relaunch->click();
    EXPECT_EQ(relaunches, 1);
}

// A language written into the settings by hand is read as the interface reads it, and the picker
// shows that language with no relaunch to offer.
TEST_F(SettingsWindowTest, AStoredLanguageOtherThanOursShowsTheLanguageInForce)
{
    store = std::make_unique<SettingsStore>(defaults);
    shortcuts = std::make_unique<ShortcutStore>(defaults);
    // "EN" and "en-US" look like English but are not the stored form of it, so Ukrainian is in
    // force for them just as it is for "fr".
    for (const char* stored : {"EN", "en-US", "fr", ""}) {
        SCOPED_TRACE(stored);
        platform::Defaults::standard().set(QString::fromLatin1(L10n::defaultsKey), QString::fromLatin1(stored));
        // Secures the premise: if another language were in force, comparing the picker with the
        // Ukrainian label would prove nothing.
        ASSERT_EQ(L10n::language(), AppLanguage::uk);
        GeneralPane pane(*store, *shortcuts, [] {});
        pane.show();
        auto* picker = pane.findChild<QComboBox*>(QString::fromLatin1(L10n::defaultsKey));
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->currentText(), AppLanguageInfo::label(AppLanguage::uk));
        // Found by object name and not by text, since the text depends on the language.
        auto* relaunch = pane.findChild<QPushButton*>(QStringLiteral("relaunch"));
        ASSERT_TRUE(relaunch);
        EXPECT_FALSE(relaunch->isVisible());
    }
}

// The hint is for someone who has just picked a language, and when it goes the window gives its
// room back at once.
TEST_F(SettingsWindowTest, TheRelaunchHintSpeaksThePickedLanguageAndTakesItsRoomAlong)
{
    build();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The refit starts on a later turn of the event loop. Asked at once, the window could seem at
    // rest before the refit had begun, so each try lets 50 ms pass first.
    const auto settled = [this] {
        QTest::qWait(50);
        return test::animationsAtRest(*window);
    };
    auto* picker = window->pane(0)->findChild<QComboBox*>(QString::fromLatin1(L10n::defaultsKey));
    auto* relaunch = window->pane(0)->findChild<QPushButton*>(QStringLiteral("relaunch"));
    ASSERT_TRUE(picker && relaunch);
    // Sends the user's signal by hand and returns only after the window has settled, so heights
    // read after a call are final.
    const auto choose = [&](int index) {
        picker->setCurrentIndex(index);
        emit picker->activated(index);
        EXPECT_TRUE(test::waitUntil(settled));
        return relaunch->isVisible();
    };
    ASSERT_TRUE(test::waitUntil(settled));
    // The height without the hint, to which the window has to return at the end.
    const int fitted = window->height();
    // The language this run did not start in is the one that needs a relaunch.
    const int other = choose(0) ? 0 : 1;
    // Chosen again because the line above may have ended on entry 0 without a relaunch. With two
    // entries, 1 - other is then the language the run started in.
    ASSERT_TRUE(choose(other));
    EXPECT_EQ(relaunch->text(), L("Relaunch")) << "in the language picked";
    EXPECT_GT(window->height(), fitted);
    auto* hint = relaunch->parentWidget()->findChild<QLabel*>();
    ASSERT_TRUE(hint);
    // Measured to the end of the words and not to the label's edge: a label can be wider than its
    // text, and a button placed after the empty part would look detached from the hint.
    const int textEnd = hint->x() + hint->fontMetrics().horizontalAdvance(hint->text());
    EXPECT_NEAR(relaunch->x() - textEnd, 10, 2) << "the button follows the hint";
    // The yardstick is an ordinary button with the same text, so the comparison holds in either
    // language and with the fonts in use.
    EXPECT_LT(relaunch->sizeHint().height(), QPushButton(relaunch->text()).sizeHint().height()) << "a small button";
    EXPECT_FALSE(choose(1 - other));
    EXPECT_EQ(window->height(), fitted);
    // A fresh fit must find nothing to change. If it did, the height above would have matched only
    // because a fit was still missing.
    window->fitWindow(false);
    EXPECT_EQ(window->height(), fitted) << "no room is left over";
}

TEST_F(SettingsWindowTest, TheCloudServerGroupGivesItsRoomBackWhenItCloses)
{
    QToolButton* disclosure = openCloudPane();
    ASSERT_TRUE(disclosure);
    // openCloudPane() returns with the group closed and the window at rest, so this is the height
    // to come back to.
    const int closed = window->height();
    QTest::mouseClick(disclosure, Qt::LeftButton);
    // Rest alone is not enough, since it also holds before the animation has begun; the greater
    // height shows that it has run.
    ASSERT_TRUE(test::waitUntil([&] { return window->height() > closed && resting(); }));
    QTest::mouseClick(disclosure, Qt::LeftButton);
    // Compared exactly, so even a few pixels kept after closing would fail. The message prints
    // both heights.
    EXPECT_TRUE(test::waitUntil([&] { return window->height() == closed && resting(); }))
        << window->height() << " pixels tall, " << closed << " before the group opened";
}

TEST_F(SettingsWindowTest, OfFitsAskedForWithinOneTurnTheLatestDecidesTheHeight)
{
    QToolButton* disclosure = openCloudPane();
    ASSERT_TRUE(disclosure);
    const int closed = window->height();
    // The content changes twice before the event loop runs, each change fitted at once.
    disclosure->click();
    // This fit aims at the open group and the second one at the closed group. If the first target
    // won, the window would be left too tall, which the final comparison with closed would show.
    window->fitWindow(true);
    disclosure->click();
    window->fitWindow(true);
    EXPECT_TRUE(test::waitUntil([&] { return resting(); }));
    EXPECT_EQ(window->height(), closed) << "the group is closed again";
}

// A change inside the shown pane that asks no refit of its own (the start-at-login error appears)
// still gives the window the pane's new height, so that no row is squeezed to make room.
TEST_F(SettingsWindowTest, AnyChangeOfTheShownPaneRefitsTheWindow)
{
    build();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(test::waitUntil([&] { return resting(); }));
    const int fitted = window->height();
    QWidget* pane = window->pane(0);
    // The label is already in the pane while it is hidden, so the test can show it without making
    // a login item fail.
    auto* error = pane->findChild<QLabel*>(QStringLiteral("loginItemError"));
    ASSERT_TRUE(error);
    // Set while the label is still hidden; the test calls no fitWindow() afterwards, so growth can
    // come only from the window noticing the change.
    error->setText(QStringLiteral("Pelmot could not be added to the programs that start at login."));
    error->show();
    EXPECT_TRUE(test::waitUntil([&] { return window->height() > fitted && resting(); }));
    // A taller window is not proof enough: the pane itself must have the height that measure()
    // gives for its content, or its rows would still be squeezed.
    EXPECT_EQ(pane->height(), SettingsTabController::measure(pane)) << "the pane is shown at its own height";
}

TEST_F(SettingsWindowTest, TheRecordingSubTabPickerStraddlesTheTopEdgeOfItsBox)
{
    build();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->selectNamed("Recording");
    QWidget* pane = window->pane(recordingTab);
    auto* tabs = pane->findChild<QTabBar*>();
    ASSERT_TRUE(tabs);
    // Taken to be the widest styled frame visible in the pane, so narrower frames of the same
    // style are passed over.
    QFrame* box = nullptr;
    for (QFrame* frame : pane->findChildren<QFrame*>())
        if (frame->frameShape() == QFrame::StyledPanel && frame->isVisibleTo(pane) && (!box || frame->width() > box->width()))
            box = frame;
    ASSERT_TRUE(box);
    ASSERT_TRUE(test::waitUntil([&] { return tabs->isVisible() && box->isVisible(); }));
    // Picker, box and rows are all mapped into the pane's coordinates, as positions relative to
    // different parents could not be compared.
    const QRect picker(tabs->mapTo(pane, QPoint()), tabs->size());
    const int edge = box->mapTo(pane, QPoint()).y();
    EXPECT_LT(picker.top(), edge);
    EXPECT_GT(picker.bottom(), edge);
    // The edge has to run through the middle of the picker, give or take 3 pixels; the two checks
    // before would also accept a picker that barely touches it.
    EXPECT_NEAR(picker.center().y(), edge, 3);
    // The topmost visible widget in the box, found by its position because the order of children
    // says nothing about where they stand.
    const QWidget* firstRow = nullptr;
    for (QWidget* child : box->findChildren<QWidget*>())
        if (child->isVisible() && (!firstRow || child->mapTo(pane, QPoint()).y() < firstRow->mapTo(pane, QPoint()).y()))
            firstRow = child;
    ASSERT_TRUE(firstRow);
    EXPECT_GT(firstRow->mapTo(pane, QPoint()).y(), picker.bottom()) << "the rows stay clear of the picker";
}

TEST_F(SettingsWindowTest, WheelAndArrowKeysSwitchTheRecordingPageAsAClickDoes)
{
    build();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->selectNamed("Recording");
    auto* tabs = window->pane(4)->findChild<QTabBar*>();
    ASSERT_TRUE(tabs);
    const auto settled = [this] { return test::animationsAtRest(*window); };
    ASSERT_TRUE(test::waitUntil(settled));
    // One control of each page tells which page the box shows.
    const char* pages[] = {"showRecordingControls", "videoFPS", "recordSystemAudio", "gifFPS"};
    // Gives the number of the one page on show, -1 when none is and -2 when several are. With
    // pages 1 and 2 both visible, visible goes from -1 to 1 and then to -2, so overlapping pages
    // cannot pass for a single one.
    const auto shown = [&] {
        int visible = -1;
        for (int i = 0; i < 4; ++i)
            if (control(pages[i])->isVisibleTo(window.get()))
                visible = visible == -1 ? i : -2;
        return visible;
    };
    // Qt reports one notch of an ordinary wheel as 120. A negative delta turns the wheel down and
    // moves to the next page.
    const auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(tabs->rect().center()), tabs->mapToGlobal(QPointF(tabs->rect().center())), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(tabs, &event);
    };
    // Steps follow on from one another, starting at page 0: 1, 2, 3, then back to 2, 1 and 0.
    // Reordering them or leaving one out changes the page expected of those after it.
    const struct {
        const char* how;
        std::function<void()> move;
        int page;
    } steps[] = {
        {"right arrow", [&] { QTest::keyClick(tabs, Qt::Key_Right); }, 1},
        {"wheel down", [&] { wheel(-120); }, 2},
        {"wheel down", [&] { wheel(-120); }, 3},
        {"left arrow", [&] { QTest::keyClick(tabs, Qt::Key_Left); }, 2},
        {"wheel up", [&] { wheel(120); }, 1},
        {"click", [&] { QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center()); }, 0},
    };
    std::set<int> heights;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.how);
        step.move();
        EXPECT_EQ(tabs->currentIndex(), step.page);
        EXPECT_EQ(shown(), step.page);
        // The refit follows on a later turn; once it is done the window already fits the page.
        QTest::qWait(20);
        ASSERT_TRUE(test::waitUntil(settled));
        const int fitted = window->height();
        heights.insert(fitted);
        // Fitting once more must change nothing. A different height would mean that the move had
        // switched the page without refitting the window.
        window->fitWindow(false);
        EXPECT_EQ(window->height(), fitted);
    }
    EXPECT_GE(heights.size(), 3u) << "the pages differ in height, so a missing refit shows";
    // Switching pages must leave no page key in the fixture's settings file.
    EXPECT_FALSE(defaults.contains(QString::fromLatin1(RecordingPane::tabKey)));
}

TEST_F(SettingsWindowTest, DeviceListsAreReadOffTheMainThreadEachTimeTheirPageIsShown)
{
    // Used by the test and by the threads that list devices, so the lists and the set of threads
    // are touched only under the lock.
    struct Listing {
        std::mutex lock;
        QList<RecordingDevices::Device> microphones{{"usb-1", "USB Microphone"}};
        QList<RecordingDevices::Device> cameras{{"/dev/video0", "Built-in Camera"}};
        std::set<QThread*> threads;
    };
    // Shared with the reader functions, so a listing that finishes late still finds the lists and
    // the lock in place.
    auto listing = std::make_shared<Listing>();
    // Makes a lister for one of the two lists, chosen by a pointer to member. Each call notes the
    // thread it runs on and returns a copy made under the lock, so the test can extend the list
    // later without disturbing a reader.
    const auto reader = [listing](QList<RecordingDevices::Device> Listing::*list) {
        return [listing, list] {
            std::lock_guard locked(listing->lock);
            listing->threads.insert(QThread::currentThread());
            return (*listing).*list;
        };
    };
    build({.microphones = reader(&Listing::microphones), .cameras = reader(&Listing::cameras)});
    const auto titles = [this](const char* name) {
        QStringList list;
        if (auto* menu = control<QComboBox>(name))
            for (int i = 0; i < menu->count(); ++i)
                list << menu->itemText(i);
        return list;
    };
    // Leaves time for a listing that should not have been started to show itself; checked at once,
    // the set of threads could be empty merely because none had run yet.
    QTest::qWait(50);
    EXPECT_EQ(titles("microphoneDeviceID"), QStringList({L("System default")})) << "nothing on the first page needs the devices";
    {
        // Held only in this small scope. Kept any longer, it would block the listers that the next
        // page change starts, and the wait for their entries would fail.
        std::lock_guard locked(listing->lock);
        EXPECT_TRUE(listing->threads.empty());
    }

    showRecordingPage(audioAndCameraPage);
    ASSERT_TRUE(test::waitUntil([&] { return titles("microphoneDeviceID").size() == 2 && titles("cameraDeviceID").size() == 2; }));
    EXPECT_EQ(titles("cameraDeviceID"), QStringList({L("System default"), "Built-in Camera"}));

    {
        std::lock_guard locked(listing->lock);
        listing->microphones.append(RecordingDevices::Device{"usb-2", "Headset"});
    }
    // The new headset is chosen before the menu has heard of it, so the menu must select it when
    // the fresh list arrives.
    store->modify([](CaptureSettings& s) { s.microphoneDeviceID = QStringLiteral("usb-2"); });
    // Leaving and coming back is what asks for a new list; setting the page that is already
    // current would report no change.
    showRecordingPage(0);
    showRecordingPage(audioAndCameraPage);
    ASSERT_TRUE(test::waitUntil([&] { return titles("microphoneDeviceID").size() == 3; })) << "a device plugged in meanwhile shows up";
    EXPECT_EQ(control<QComboBox>("microphoneDeviceID")->currentText(), QStringLiteral("Headset"));
    std::lock_guard locked(listing->lock);
    // This is the main thread, and the set has gathered the thread of each listing so far, so a
    // single listing done here would be found.
    EXPECT_FALSE(listing->threads.contains(QThread::currentThread()));
}

// This desktop asks nobody for speech recognition: a recording can be transcribed where a speech
// model is installed, and the transcription row warns exactly where none is.
TEST_F(SettingsWindowTest, TheTranscriptionRowWarnsWhileNoSpeechModelIsInstalledWhateverTheToggle)
{
    // Shared with the check handed to the window, so the test can install the model later without
    // building the window again.
    auto installed = std::make_shared<bool>(false);
    build(twoMicrophones(), [installed](const QString&) { return *installed; });
    showRecordingPage(audioAndCameraPage);
    auto* warning = control("transcriptionPermission");
    ASSERT_TRUE(warning);
    // The warning is about the missing model and must not depend on the toggle, so both settings
    // are tried, each followed by leaving the page and showing it again.
    for (bool transcribe : {true, false}) {
        store->modify([transcribe](CaptureSettings& s) { s.transcribeRecordings = transcribe; });
        showRecordingPage(0);
        showRecordingPage(audioAndCameraPage);
        // isHidden() tells the warning's own state. The window is never shown in this test, so
        // isVisible() would be false whatever the warning does.
        EXPECT_FALSE(warning->isHidden()) << transcribe;
    }
    QStringList texts;
    bool symbol = false;
    // Gathers what the warning shows from its labels: exactly one text is expected, and at least
    // one label with a picture.
    for (const QLabel* label : warning->findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            texts << label->text();
        symbol = symbol || !label->pixmap().isNull();
    }
    EXPECT_EQ(texts, QStringList{L("Speech recognition isn’t installed on this computer.")});
    EXPECT_TRUE(symbol);
    QWidget* row = warning->parentWidget();
    // The row's height with the warning, taken before the model is installed, as the measure for
    // the space it must give up.
    const int warned = row->sizeHint().height();

    *installed = true;
    EXPECT_FALSE(warning->isHidden()) << "read when the page is shown, not watched";
    showRecordingPage(0);
    showRecordingPage(audioAndCameraPage);
    EXPECT_TRUE(warning->isHidden());
    // The row has to lose at least the warning's own height: a row of 60 with a warning of 20 must
    // come down to 40 or less. The layout may follow on a later turn, hence the wait.
    const int without = warned - warning->sizeHint().height();
    EXPECT_TRUE(test::waitUntil([&] { return row->sizeHint().height() <= without; })) << "the row takes no space";
}

TEST_F(SettingsWindowTest, TheWindowIsMadeBeforeTheRecognitionLanguagesAreKnown)
{
    store = std::make_unique<SettingsStore>(defaults);
    shortcuts = std::make_unique<ShortcutStore>(defaults);
    // A promise not yet kept, standing for a recognizer that is slow to list its languages; the
    // window receives only its future.
    QPromise<QStringList> languages;
    SettingsWindow::Services services;
    services.ocrLanguages = languages.future();
    window.reset(SettingsWindow::make(*store, *shortcuts, cloud, services));
    // The menu is absent altogether until the languages are known, not merely empty.
    EXPECT_FALSE(control("ocrLanguage"));
    EXPECT_TRUE(control("playSounds")) << "every other tab is there";

    // The result counts as delivered once the promise is finished. The window takes it up while
    // the event loop runs, so the menu is waited for.
    languages.start();
    languages.addResult(QStringList{"uk-UA"});
    languages.finish();
    ASSERT_TRUE(test::waitUntil([this] { return control<QComboBox>("ocrLanguage") != nullptr; }));
    auto* menu = control<QComboBox>("ocrLanguage");
    ASSERT_EQ(menu->count(), 3) << "the automatic choice, its separator and the one language promised";
    EXPECT_EQ(menu->itemText(menu->count() - 1), L10n::languageName(QStringLiteral("uk-UA")));
}

TEST_F(SettingsWindowTest, ATabsPaneIsMadeOnlyWhenTheTabIsFirstShown)
{
    // Each question reaches the desktop's settings tool, a process of its own, in the real backend.
    struct CountingShortcuts final : SystemScreenshotShortcuts {
        // Mutable because both questions are const methods. Each one raises the count and then
        // gives its fixed answer through the comma operator: not available, yet some enabled.
        mutable int questions = 0;
        bool available() const override { return ++questions, false; }
        bool anyEnabled() const override { return ++questions, true; }
        void setEnabled(bool) override {}
    } system;
    store = std::make_unique<SettingsStore>(defaults);
    shortcuts = std::make_unique<ShortcutStore>(defaults);
    // Filled here and not through build(), which has no parameter for the screenshot shortcuts.
    SettingsWindow::Services services;
    services.screenshotShortcuts = &system;
    window.reset(SettingsWindow::make(*store, *shortcuts, cloud, services));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // control() must not be used before this check: it goes through the panes of tabs that were
    // never shown, which could make the Shortcuts pane.
    EXPECT_EQ(system.questions, 0) << "the Shortcuts pane is not made with the window";

    ASSERT_TRUE(window->selectNamed(QStringLiteral("Shortcuts")));
    EXPECT_GT(system.questions, 0);
    QWidget* pane = window->pane(window->selectedIndex());
    EXPECT_TRUE(pane->isVisible());
    // A pane made after the window was laid out still has to be given the window's width.
    EXPECT_EQ(pane->width(), window->width());
    window->select(0);
    window->selectNamed(QStringLiteral("Shortcuts"));
    // The same pointer after going away and coming back shows that the pane is kept and not made
    // again.
    EXPECT_EQ(window->pane(window->selectedIndex()), pane) << "made once";
}

TEST_F(SettingsWindowTest, AnOutOfRangeStoredSubTabShowsGifUntilASegmentIsChosen)
{
    // The pages are numbered 0 to 3, so 7 names none of them; the pane then shows the last one,
    // GIF.
    platform::Defaults::standard().set(QString::fromLatin1(RecordingPane::tabKey), 7);
    build();
    // The pane reads the stored page when it is made, on its first showing.
    auto* tabs = window->pane(4)->findChild<QTabBar*>();
    // Removed as soon as the pane has read it, so the value cannot reach another test even if an
    // assertion ends this one early.
    platform::Defaults::standard().remove(QString::fromLatin1(RecordingPane::tabKey));
    // The window is not shown yet, so visibility is asked relative to the pane.
    EXPECT_TRUE(control("gifFPS")->isVisibleTo(window->pane(4)));
    EXPECT_FALSE(control("showRecordingControls")->isVisibleTo(window->pane(4)));
    window->show();
    window->selectNamed("Recording");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // No segment is marked: "General" looks as it does once another segment is chosen.
    const auto general = [tabs] { return tabs->grab(tabs->tabRect(0)).toImage(); };
    // Compared with the picture taken after GIF is clicked. Had "General" been marked here, its
    // look would change as the mark moved away.
    const QImage unmarked = general();
    // The click must count although the GIF page is already on show, since no segment was marked
    // before it.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(3).center());
    EXPECT_TRUE(control("gifFPS")->isVisible());
    EXPECT_EQ(general(), unmarked);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    EXPECT_TRUE(control("showRecordingControls")->isVisible());
    EXPECT_FALSE(control("gifFPS")->isVisible());
}

TEST_F(SettingsWindowTest, TextRecognitionLanguagesAreNamedInTheInterfaceLanguage)
{
    // Writes the titles out with a dash for each separator, which QComboBox marks by the
    // accessible description "separator", so that one comparison covers both order and grouping.
    const auto titles = [this] {
        auto* menu = control<QComboBox>("ocrLanguage");
        QStringList list;
        for (int i = 0; i < menu->count(); ++i)
            list << (menu->itemData(i, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator") ? QStringLiteral("—")
                                                                                                               : menu->itemText(i));
        return list;
    };
    L10n::setLanguage(AppLanguage::en);
    build();
    EXPECT_EQ(titles(), QStringList({"Automatically Detect Language", "—", "English (United States)", "Ukrainian (Ukraine)"}));
    // The window is built again after the change of language, because the titles are compared as a
    // new pane makes them.
    L10n::setLanguage(AppLanguage::uk);
    build();
    EXPECT_EQ(titles(), QStringList({L("Automatically Detect Language"), "—", "англійська (Сполучені Штати)", "українська (Україна)"}));

    // A recognizer that cannot tell its languages still offers English.
    store = std::make_unique<SettingsStore>(defaults);
    // The empty second argument stands for a recognizer that reported no languages, so the menu
    // falls back to the automatic choice, a separator and English.
    AdvancedPane unreported(*store, {});
    auto* menu = unreported.findChild<QComboBox*>(QStringLiteral("ocrLanguage"));
    ASSERT_EQ(menu->count(), 3);
    EXPECT_EQ(menu->itemText(2), "англійська (Сполучені Штати)");
    QTest::keyClick(menu, Qt::Key_Home);
    QTest::keyClick(menu, Qt::Key_Down);
    EXPECT_EQ(store->value().ocrLanguage, QStringLiteral("en-US")) << "the separator is passed over";
}

TEST_F(SettingsWindowTest, ChoosingWhatIsAlreadyChosenSavesButNotifiesNobody)
{
    // Each entry looks up its control when it runs, because build() replaces the window for each
    // case and a pointer taken earlier would belong to the old one.
    const struct {
        const char* what;
        std::function<void()> choose;
    } cases[] = {
        {"menu entry", [this] { emit control<QComboBox>("imageFormat")->activated(control<QComboBox>("imageFormat")->currentIndex()); }},
        {"plain colour again", [this] { control<QAbstractButton>("wallpaper.color")->click(); }},
        {"same folder", [this] {
             auto* folder = control<FolderMenu>("saveFolder");
             // Answers with the folder it was started in, which amounts to choosing the current
             // folder again.
             folder->setChooser([](const QUrl& start) { return std::optional(start); });
             for (QAction* action : folder->menu()->actions())
                 if (action->text() == L("Other…"))
                     action->trigger();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        build();
        // Makes the plain colour the wallpaper in force, so that clicking it in the second case is
        // a repeated choice.
        store->modify([](CaptureSettings& s) { s.wallpaper = Wallpaper::color("#102030"); });
        // The step above has just saved a record. Removing it means that a record found afterwards
        // was written by the choice itself.
        defaults.remove(QString::fromLatin1(CaptureSettings::defaultsKey));
        // Made after modify(), whose own notification would otherwise be counted.
        QSignalSpy notified(store.get(), &SettingsStore::valueChanged);
        c.choose();
        EXPECT_EQ(notified.count(), 0);
        EXPECT_EQ(CaptureSettings::load(defaults), store->value()) << "saved again all the same";
    }
    // A real change is told once.
    QSignalSpy notified(store.get(), &SettingsStore::valueChanged);
    // Entry 1 is JPG, which is not the default. The index comes from the signal, so the box need
    // not be moved to it first.
    emit control<QComboBox>("imageFormat")->activated(1);
    EXPECT_EQ(notified.count(), 1);
}

TEST_F(SettingsWindowTest, TheAfterCaptureHeaderPartsItsColumns)
{
    build();
    // The table is the checkboxes' own parent.
    QWidget* table = control("afterScreenshot.save")->parentWidget();
    ASSERT_TRUE(dynamic_cast<AfterCaptureTable*>(table));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QList<QFrame*> dividers = table->findChildren<QFrame*>(QStringLiteral("columnDivider"));
    ASSERT_EQ(dividers.size(), 2);
    // findChildren() does not promise an order from left to right, and the positions below depend
    // on one.
    std::sort(dividers.begin(), dividers.end(), [](QFrame* a, QFrame* b) { return a->x() < b->x(); });
    // Each stands after its 100-point title, where the 101-point columns of checkboxes meet.
    const auto left = [table](QWidget* w) { return w->mapTo(table, QPoint()).x() - table->contentsRect().x(); };
    // The first title ends at 100. The second column starts at 101, and its title of 100 ends at
    // 201.
    EXPECT_EQ(left(dividers[0]), 100);
    EXPECT_EQ(left(dividers[1]), 201);
    for (QFrame* divider : dividers)
        EXPECT_EQ(divider->height(), 14);
    const auto centre = [&](const char* name) {
        QWidget* box = table->findChild<QWidget*>(QString::fromLatin1(name));
        return left(box) + box->width() / 2.0;
    };
    // Middles of two columns of 101 points: 101 / 2 = 50.5 for the first and 101 + 50.5 = 151.5
    // for the second.
    EXPECT_NEAR(centre("afterScreenshot.save"), 50.5, 1);
    EXPECT_NEAR(centre("afterRecording.save"), 151.5, 1);
}

TEST_F(SettingsWindowTest, TheFolderMenuOffersTheStandardFoldersAndAChooser)
{
    build();
    auto* folder = control<FolderMenu>("saveFolder");
    ASSERT_TRUE(folder);
    const QList<QUrl> common = FolderMenu::common();
    ASSERT_EQ(common.size(), 4);
    const QString home = QDir::homePath();
    EXPECT_EQ(common, (QList<QUrl>{QUrl::fromLocalFile(home + "/Desktop"), QUrl::fromLocalFile(home + "/Documents"),
                                   QUrl::fromLocalFile(home + "/Downloads"), QUrl::fromLocalFile(home + "/Pictures")}));
    // Entries 0 to 3 are the standard folders in the order above, 4 is the separator and 5 the
    // chooser. The rest of the test addresses them by these numbers, so a new entry among them
    // would shift each use.
    const QList<QAction*> actions = folder->menu()->actions();
    ASSERT_GE(actions.size(), 6);
    EXPECT_TRUE(actions[4]->isSeparator());
    EXPECT_EQ(actions[5]->text(), L("Other…"));

    // Standard folders read in the interface language; any other by its own name.
    L10n::setLanguage(AppLanguage::uk);
    // The actions were fetched before the language changed, so this expects the existing entry to
    // take the new title.
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Документи"));
    EXPECT_EQ(FolderMenu::name(common[1]), QStringLiteral("Документи"));
    // The closing slash must not lead to an empty name.
    EXPECT_EQ(FolderMenu::name(QUrl::fromLocalFile(home + "/Shots 2024/")), QStringLiteral("Shots 2024"));
    L10n::setLanguage(AppLanguage::en);
    EXPECT_EQ(FolderMenu::name(common[3]), QStringLiteral("Pictures"));

    actions[1]->trigger();
    EXPECT_EQ(store->value().saveFolder, common[1]);
    EXPECT_EQ(CaptureSettings::load(defaults).saveFolder, common[1]);
    // The tool tip is read as rich text and compared as plain text, so markup or escaped
    // characters around the path do not matter.
    QTextDocument toolTip;
    toolTip.setHtml(folder->toolTip());
    EXPECT_EQ(toolTip.toPlainText(), common[1].toLocalFile());

    const QUrl chosen = QUrl::fromLocalFile(home + "/Shots 2024");
    // Captured by reference in the chooser below, so resetting it later turns the same chooser
    // into one that is cancelled.
    std::optional<QUrl> answer = chosen;
    QUrl startedAt;
    folder->setChooser([&](const QUrl& start) {
        startedAt = start;
        return answer;
    });
    actions[5]->trigger();
    EXPECT_EQ(startedAt, common[1]) << "the chooser starts in the current folder";
    EXPECT_EQ(store->value().saveFolder, chosen);
    EXPECT_EQ(folder->text(), QStringLiteral("Shots 2024"));

    answer.reset();
    // Clears the record saved by the choice before, so that a save made by the cancelled chooser
    // would be noticed.
    defaults.remove(QString::fromLatin1(CaptureSettings::defaultsKey));
    actions[5]->trigger();
    EXPECT_EQ(store->value().saveFolder, chosen) << "cancelling keeps the folder";
    EXPECT_FALSE(defaults.contains(QString::fromLatin1(CaptureSettings::defaultsKey))) << "and saves nothing";
}

// A key reads in the panes as the merged tables give it everywhere else: no place keeps a word
// of its own.
TEST_F(SettingsWindowTest, UkrainianPanesShowTheTablesWordsForTheirKeys)
{
    L10n::setLanguage(AppLanguage::uk);
    build();
    QStringList shown;
    for (int tab = 0; tab < window->labels().size(); ++tab) {
        for (const QAbstractButton* button : window->pane(tab)->findChildren<QAbstractButton*>())
            shown << button->text();
        for (const QLabel* label : window->pane(tab)->findChildren<QLabel*>())
            shown << label->text();
    }
    // Menu entries are actions, not widgets of the pane, so the two searches above do not find
    // them.
    for (const QAction* action : control<FolderMenu>("saveFolder")->menu()->actions())
        shown << action->text();
    // Rows marked false are other words for the same things, which must not turn up. contains()
    // compares whole texts, so a longer label that merely includes such a word does not count.
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"Редагування", true},  // the file name's button on the Advanced pane
        {"Робочий стіл", true}, // the export location's Desktop entry
        {"Інший…", true},
        {"Значки на робочому столі:", true},
        {"Змінити", false},
        {"Стільниця", false},
        {"Інша…", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown.contains(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// A fresh user's Desktop may not be made yet: the folder goes to the desktop as it is, and whatever
// the desktop makes of it, the menu says nothing.
TEST_F(SettingsWindowTest, ShowInFolderHandsTheFolderOverUnchangedAndSaysNothing)
{
    // It refuses a missing folder as the desktop's own opener does, after saying what it was given
    // and who it is.
    test::OpenerOnPath opener("printf '%s' \"$1\" > \"${0%/*}/handed\"\necho $$ > \"${0%/*}/pid\"\nexit 2\n");
    build();
    auto* folder = control<FolderMenu>("saveFolder");
    ASSERT_TRUE(folder);
    // Given to the menu directly; the folder does not exist, so the opener's refusal is the
    // outcome under test.
    const QUrl missing = QUrl::fromLocalFile(QDir::homePath() + "/Not made yet");
    folder->setUrl(missing);
    QAction* show = nullptr;
    for (QAction* action : folder->menu()->actions())
        if (action->text() == L("Show in Folder"))
            show = action;
    ASSERT_TRUE(show);
    show->trigger();

    // Reads the process number the script left beside itself. The result is 0 while the file is
    // missing or still empty, as the shell creates it before writing, and the wait below goes on
    // in that case.
    const auto openerPid = [&] {
        QFile file(opener.file("pid"));
        return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : pid_t(0);
    };
    // Waits until the script has both run and gone from this process's children. Its number alone
    // would only show that it had started, and the refusal comes with its exit.
    ASSERT_TRUE(test::waitUntil([&] {
        const pid_t pid = openerPid();
        const std::vector<pid_t> running = test::childProcesses();
        return pid > 0 && std::find(running.begin(), running.end(), pid) == running.end();
    }));
    QFile handed(opener.file("handed"));
    ASSERT_TRUE(handed.open(QIODevice::ReadOnly));
    // Handed over as an encoded URL, not as a path: the spaces in "Not made yet" arrive as %20.
    EXPECT_EQ(QString::fromUtf8(handed.readAll()), missing.toString(QUrl::FullyEncoded));
    // A refusal is told in the order the opener ended, so one asked for afterwards comes back after
    // the menu's own would have.
    bool laterToldOfRefusal = false;
    platform::DesktopOpener::open(missing, qApp, [&] { laterToldOfRefusal = true; });
    ASSERT_TRUE(test::waitUntil([&] { return laterToldOfRefusal; }));
    // The loop's own variable hides the fixture's window here. An open message box would mean that
    // the menu had reported the refusal.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QMessageBox*>(window) && window->isVisible()) << window->windowTitle().toStdString();
}

// The export location sits under the language box and opens a list as it does, so it looks the same.
TEST_F(SettingsWindowTest, TheFolderMenuLooksLikeADropDownBoxShowingTheSameFolder)
{
    const QUrl pictures = QUrl::fromLocalFile(QDir::homePath() + "/Pictures");
    FolderMenu folder;
    folder.setUrl(pictures);
    QComboBox box;
    box.addItem(FolderMenu::smallIcon(pictures), FolderMenu::name(pictures));
    // Equal size hints come first: only then do the two pictures below have the same size and can
    // match pixel by pixel.
    EXPECT_EQ(folder.sizeHint(), box.sizeHint());
    // Neither widget is shown or laid out, so both are given their size by hand before they are
    // drawn.
    folder.resize(box.sizeHint());
    box.resize(box.sizeHint());
    EXPECT_EQ(folder.grab().toImage(), box.grab().toImage());
}

// A drop-down box given a width of its own keeps it whatever its entries need, so the width must
// hold the longest of them, in either language.
TEST_F(SettingsWindowTest, NoDropDownBoxOfFixedWidthCutsAnEntry)
{
    for (AppLanguage language : {AppLanguage::en, AppLanguage::uk}) {
        L10n::setLanguage(language);
        build();
        // Counts the boxes really checked, so that the test fails, and does not pass idly, if no
        // box of fixed width is found.
        int fixed = 0;
        for (int tab = 0; tab < window->labels().size(); ++tab) {
            for (QComboBox* box : window->pane(tab)->findChildren<QComboBox*>()) {
                // Equal minimum and maximum mean a width of its own; the other boxes can grow with
                // their entries and are left out.
                if (box->minimumWidth() != box->maximumWidth())
                    continue;
                ++fixed;
                QStringList entries;
                for (int i = 0; i < box->count(); ++i)
                    entries << box->itemText(i);
                // The size hint follows the widest entry, so a box at least that wide shows each
                // of them in full. The message lists the entries to help find the long one.
                EXPECT_GE(box->width(), box->sizeHint().width())
                    << box->objectName().toStdString() << ": " << entries.join(QStringLiteral(" | ")).toStdString();
            }
        }
        EXPECT_GT(fixed, 0);
    }
    L10n::setLanguage(AppLanguage::en);
}

TEST_F(SettingsWindowTest, TheWallpaperChoosersSetTheImageAndTheColour)
{
    store = std::make_unique<SettingsStore>(defaults);
    // Both answers start empty, which a chooser returns when it is cancelled. They are captured by
    // reference, so the test sets them later without making the pane again.
    std::optional<QUrl> image;
    std::optional<QColor> colour;
    QColor offered;
    WallpaperPane pane(*store, {.image = [&] { return image; },
                                .colour = [&](const QColor& start) {
                                    offered = start;
                                    return colour;
                                }});
    auto* imageButton = pane.findChild<QAbstractButton*>(QStringLiteral("wallpaper.imageButton"));
    auto* well = pane.findChild<QAbstractButton*>(QStringLiteral("wallpaper.well"));
    EXPECT_EQ(imageButton->text(), L("Choose…"));

    // Cancelled choosers change nothing.
    imageButton->click();
    // Choosing the image option while no image is picked must leave the desktop wallpaper in
    // force, just as the button does.
    pane.findChild<QAbstractButton*>(QStringLiteral("wallpaper.image"))->click();
    well->click();
    EXPECT_EQ(store->value().wallpaper, Wallpaper::desktop());
    // With no colour stored the well offers #3A3F47, the same colour that a click on the plain
    // colour option stores.
    EXPECT_EQ(offered, QColor(QStringLiteral("#3A3F47")));

    image = QUrl::fromLocalFile(QStringLiteral("/srv/pictures/beach at noon.png"));
    imageButton->click();
    EXPECT_EQ(store->value().wallpaper, Wallpaper::image(*image));
    // The button shows only the file's name, without its folders and with the spaces as they are.
    EXPECT_EQ(imageButton->text(), QStringLiteral("beach at noon.png"));
    EXPECT_TRUE(pane.findChild<QAbstractButton*>(QStringLiteral("wallpaper.image"))->isChecked());

    colour = QColor(QStringLiteral("#12ab3c"));
    well->click();
    EXPECT_EQ(store->value().wallpaper, Wallpaper::color(QStringLiteral("#12AB3C")));
    EXPECT_EQ(imageButton->text(), L("Choose…")) << "a colour forgets the image";
    EXPECT_TRUE(pane.findChild<QAbstractButton*>(QStringLiteral("wallpaper.color"))->isChecked());
    // Cancelled this time, to look only at where the chooser starts. The last check then shows
    // that the saved colour has stayed.
    colour.reset();
    well->click();
    EXPECT_EQ(offered, QColor(QStringLiteral("#12AB3C"))) << "the chooser starts at the stored colour";
    EXPECT_EQ(CaptureSettings::load(defaults).wallpaper, Wallpaper::color(QStringLiteral("#12AB3C")));
}

} // namespace
