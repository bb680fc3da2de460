/*
 * Builds the set of callbacks through which captures and recordings get their selections,
 * sessions, sounds, prompts and alerts. The selection, session and sound entries are factories: a
 * call makes a new object and hands its ownership to the caller. The settings of its surroundings
 * are fetched at that call, not when the set is built. The remaining entries pass straight on to
 * the application's own functions.
 */
#include "Quillmark/Capture/CaptureServices.h"

#include "CaptureKit/DialogFolders.h"
#include "CaptureKit/OutsidePictures.h"
#include "Localization/FileDialogs.h"
#include "Quillmark/Capture/Countdown.h"
#include "Quillmark/Capture/NamePrompt.h"
#include "Quillmark/Recording/RecordToolbar.h"
#include "Quillmark/Recording/ScreenRecordingSession.h"
#include "Quillmark/Selection/OverlayWindowPool.h"
#include "Quillmark/Selection/ScrollingCaptureSession.h"
#include "Quillmark/Shared/ErrorAlert.h"
#include "Quillmark/Shared/Toast.h"
#include "RecordingKit/ScreenRecorder.h"

#include <QApplication>

namespace pelmot {

namespace {

std::optional<QString> askForImageFile()
{
    return FileDialogs::askOpenFile(nullptr, DialogFolders::saveFolder(), OutsidePictures::openFilter());
}

} // namespace

CaptureServices CaptureServices::standard()
{
    CaptureServices services;
    // The pool is created once, together with this lambda, and held by shared pointer: selections
    // made through this set or a copy of it use the same pool, while another call of standard()
    // starts a new one.
    services.makeSelection = [overlays = std::make_shared<OverlayWindowPool>()](
                                 SelectionPurpose purpose, bool windowMode, OverlayOptions options) {
        SelectionEnvironment environment = SelectionEnvironment::current();
        // Both fields must be set before the environment is moved into the controller below.
        environment.overlayWindows = overlays;
        environment.makeRecordToolbar = [](AllInOneModel& model, QWidget* parent) {
            return new RecordToolbar(model, parent);
        };
        return std::make_unique<SelectionController>(purpose, windowMode, std::move(options), std::move(environment));
    };
    services.makeScrollingSession = [](Rect area, std::vector<Backdrop> shown) {
        return std::make_unique<ScrollingCaptureSession>(area, ScrollingCaptureEnvironment::current(std::move(shown)));
    };
    services.makeRecordingSession = [](Rect area, bool gif, std::optional<AppMetadata> source,
                                       RecordingHost host) -> std::shared_ptr<RecordingSession> {
        return RecordingSession::make<ScreenRecordingSession>(area, gif, std::move(source), std::move(host));
    };
    services.armSound = [](const SoundSettings& sound) {
        return std::make_unique<ArmedSound>(sound, RecorderEnvironment::system().makeAudioCapture);
    };
    services.countdown = &Countdown::run;
    services.playSound = &Sounds::play;
    services.beep = &QApplication::beep;
    services.toast = [](const QString& message, const QString& symbol) { Toast::show(message, symbol); };
    services.askName = &NamePrompt::ask;
    services.present = [](const CaptureError& error) { ErrorAlert::present(error); };
    services.chooseImageFile = &askForImageFile;
    return services;
}

} // namespace pelmot
