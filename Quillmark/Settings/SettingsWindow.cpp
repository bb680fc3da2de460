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

QString SettingsWindow::tabLabel(const QString& name)
{
    const QString prefixed = QStringLiteral("tab:") + name;
    const QString label = L(prefixed);
    return label == prefixed ? L(name) : label;
}

namespace {
// Listing the recognizer's languages loads a recognition model, which takes a while: the Advanced
// tab's place stays empty until they are known rather than holding up the whole window.
QWidget* advancedPane(SettingsStore& settings, QFuture<QStringList> languages)
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto fill = [&settings, layout](const QStringList& list) { layout->addWidget(new AdvancedPane(settings, list)); };
    if (languages.isFinished()) {
        fill(languages.result());
        return holder;
    }
    auto* watcher = new QFutureWatcher<QStringList>(holder);
    QObject::connect(watcher, &QFutureWatcher<QStringList>::finished, holder, [watcher, fill] {
        fill(watcher->result());
        PrefLayout::refit();
        watcher->deleteLater();
    });
    watcher->setFuture(languages);
    return holder;
}
} // namespace

SettingsTabController* SettingsWindow::make(SettingsStore& settings, ShortcutStore& shortcuts, CloudStore& cloud, Services services)
{
    auto& defaults = platform::Defaults::standard();
    if (!services.ocrLanguages.isValid())
        services.ocrLanguages = QtConcurrent::run(&TextRecognizer::supportedRecognitionLanguages);
    auto* controller = new SettingsTabController;
    auto add = [controller](const char* name, const char* symbol, QWidget* pane) {
        controller->add(tabLabel(QString::fromLatin1(name)), QString::fromLatin1(symbol), pane);
    };
    add("General", "gearshape.fill", new GeneralPane(settings, shortcuts));
    add("Wallpaper", "square.on.square.fill", new WallpaperPane(settings));
    static UnavailableScreenshotShortcuts unavailable;
    add("Shortcuts", "command.square.fill", new ShortcutsPane(shortcuts, services.screenshotShortcuts ? *services.screenshotShortcuts : unavailable));
    add("Quick Access", "rectangle.on.rectangle.angled.fill", new QuickAccessPane(settings));
    add("Recording", "video.fill", new RecordingPane(settings, defaults, services.devices));
    add("Screenshots", "camera.fill", new ScreenshotsPane(settings));
    add("Annotate", "pencil", new AnnotatePane(defaults));
    add("Cloud", "cloud.fill", new CloudPane(settings, cloud));
    add("Advanced", "wrench.and.screwdriver.fill", advancedPane(settings, services.ocrLanguages));
    auto* about = new AboutPane(shortcuts);
    if (services.updatesSection)
        about->setUpdatesSection(services.updatesSection());
    add("About", "info.circle.fill", about);
    controller->select(0);
    controller->fitWindow(false);
    return controller;
}

} // namespace pelmot
