#pragma once

#include "Quillmark/Settings/RecordingDevices.h"
#include "RecordingKit/Transcriber.h"

#include <QFuture>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace pelmot {

class CloudStore;
class SettingsStore;
class SettingsTabController;
class ShortcutStore;
class SystemScreenshotShortcuts;
class UpdatesSection;

// Builds the settings window with its ten tabs. It neither shows, centres nor keeps the window:
// the application delegate makes one per run and only hides it when it is closed.
namespace SettingsWindow {

struct Services {
    RecordingDevices devices;
    // Which languages speech can be recognised in, for the recording tab's transcription row.
    Transcriber::ModelCheck speechModels = Transcriber::defaultModelCheck();
    // The software-update card of the About tab; none leaves the place empty.
    std::function<UpdatesSection*()> updatesSection;
    // Languages the text recognizer can read, for the Advanced tab, which fills in once they are
    // known; none has the window ask the recognizer in the background. A future given is waited
    // for even before its work has started.
    std::optional<QFuture<QStringList>> ocrLanguages;
    // The desktop's own screenshot keys, for the take-over card of the Shortcuts tab; none makes
    // the card say this desktop cannot give them up.
    SystemScreenshotShortcuts* screenshotShortcuts = nullptr;
};

SettingsTabController* make(SettingsStore& settings, ShortcutStore& shortcuts, CloudStore& cloud, Services services = {});

// `L("tab:" + name)`, or `L(name)` when the first has no translation: tab labels may read
// differently from the same word elsewhere.
QString tabLabel(const QString& name);

} // namespace SettingsWindow
} // namespace pelmot
