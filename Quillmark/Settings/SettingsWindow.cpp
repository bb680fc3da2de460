/*
 * Assembles the settings window by giving the tab controller one maker function per tab, in the
 * order the tabs appear. A maker runs when its pane is first needed, often long after make has
 * returned. The makers therefore hold references to the stores, which must outlive the window, but
 * copies of what they need from the services.
 */
#include "Quillmark/Settings/SettingsWindow.h"

#include "CaptureKit/TextRecognizer.h"
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Quillmark/Onboarding/SystemScreenshotShortcuts.h"
#include "Quillmark/Settings/AboutPane.h"
#include "Quillmark/Settings/AdvancedPane.h"
#include "Quillmark/Settings/AnnotatePane.h"
#include "Quillmark/Settings/CloudPane.h"
#include "Quillmark/Settings/GeneralPane.h"
#include "Quillmark/Settings/PrefLayout.h"
#include "Quillmark/Settings/QuickAccessPane.h"
#include "Quillmark/Settings/RecordingPane.h"
#include "Quillmark/Settings/ScreenshotsPane.h"
#include "Quillmark/Settings/SettingsTabController.h"
#include "Quillmark/Settings/ShortcutsPane.h"
#include "Quillmark/Settings/WallpaperPane.h"

#include <QFutureWatcher>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace pelmot {

// SettingsTabController::selectNamed makes the same lookup to find a tab by its untranslated name,
// so the two must change together.
QString SettingsWindow::tabLabel(const QString& name)
{
    return L(TextContext{"tab"}, name);
}

namespace {
// Listing the recognizer's languages loads a recognition model, which takes a while: the Advanced
// tab's place stays empty until they are known rather than holding up the whole window.
QWidget* advancedPane(SettingsStore& settings, QFuture<QStringList> languages)
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    // Copies the layout pointer because it may run after this function has returned.
    auto fill = [&settings, layout](const QStringList& list) { layout->addWidget(new AdvancedPane(settings, list)); };
    // With the languages already known, the pane is complete before the controller measures it.
    if (languages.isFinished()) {
        fill(languages.result());
        return holder;
    }
    // Belongs to the holder, which is also the connection's context, so closing the window early
    // leaves no callback to fill a deleted layout.
    auto* watcher = new QFutureWatcher<QStringList>(holder);
    QObject::connect(watcher, &QFutureWatcher<QStringList>::finished, holder, [watcher, fill] {
        fill(watcher->result());
        // The window took its height from the empty holder.
        PrefLayout::refit();
        // Deferred, as the watcher is still emitting the signal being handled.
        watcher->deleteLater();
    });
    // Set after connecting, so a future that finishes in between is still reported.
    watcher->setFuture(languages);
    return holder;
}
} // namespace

SettingsTabController* SettingsWindow::make(SettingsStore& settings, ShortcutStore& shortcuts, CloudStore& cloud, Services services)
{
    auto& defaults = platform::Defaults::standard();
    // From here the optional holds a value, which the Advanced tab's capture relies on.
    if (!services.ocrLanguages)
        services.ocrLanguages = QtConcurrent::run(&TextRecognizer::supportedRecognitionLanguages);
    auto* controller = new SettingsTabController;
    auto add = [controller](const char* name, const char* symbol, std::function<QWidget*()> makePane) {
        controller->add(tabLabel(QString::fromLatin1(name)), QString::fromLatin1(symbol), std::move(makePane));
    };
    add("General", "gearshape.fill", [&settings, &shortcuts] { return new GeneralPane(settings, shortcuts); });
    add("Wallpaper", "square.on.square.fill", [&settings] { return new WallpaperPane(settings); });
    add("Shortcuts", "command.square.fill", [&shortcuts, system = services.screenshotShortcuts] {
        // Static, so the reference handed to the pane stays valid after the maker returns.
        static UnavailableScreenshotShortcuts unavailable;
        return new ShortcutsPane(shortcuts, system ? *system : unavailable);
    });
    add("Quick Access", "rectangle.on.rectangle.angled.fill", [&settings] { return new QuickAccessPane(settings); });
    add("Recording", "video.fill", [&settings, &defaults, devices = services.devices, speechModels = services.speechModels] {
        return new RecordingPane(settings, defaults, devices, speechModels);
    });
    add("Screenshots", "camera.fill", [&settings] { return new ScreenshotsPane(settings); });
    add("Annotate", "pencil", [&defaults] { return new AnnotatePane(defaults); });
    add("Cloud", "cloud.fill", [&settings, &cloud] { return new CloudPane(settings, cloud); });
    add("Advanced", "wrench.and.screwdriver.fill", [&settings, languages = *services.ocrLanguages] { return advancedPane(settings, languages); });
    add("About", "info.circle.fill", [&shortcuts, updatesSection = services.updatesSection] {
        auto* about = new AboutPane(shortcuts);
        // Calling an empty std::function would throw.
        if (updatesSection)
            about->setUpdatesSection(updatesSection());
        return about;
    });
    // The first add already selected this tab, but the toolbar then held one tab instead of ten.
    // While the window is hidden, select does not stop at a tab already current, and the size is
    // set without animation.
    controller->select(0);
    controller->fitWindow(false);
    return controller;
}

} // namespace pelmot
