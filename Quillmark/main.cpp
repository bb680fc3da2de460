#include "Localization/L10n.h"
#include "Localization/QtTranslations.h"
#include "Platform/ProgramMode.h"
#include "Platform/SingleInstance.h"
#include "Platform/TerminationSignals.h"
#include "Quillmark/Onboarding/LegacyMigration.h"
#include "Quillmark/Onboarding/UpdateInstaller.h"
#include "Quillmark/Shared/AppIconArt.h"
#include "Quillmark/Shared/PushButtonPadding.h"
#include "Quillmark/Shell/ApplicationEnd.h"
#include "Quillmark/Shell/AppDelegate.h"
#include "Quillmark/Shell/LaunchOptions.h"
#include "Quillmark/Shell/MemoryTrimmer.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

using namespace pelmot;

namespace {

// The tray application from its start to the end of its event loop; everything it keeps is saved
// and its objects are gone when this returns.
int runApplication(int argc, char* argv[], const LaunchOptions& options)
{
    QApplication app(argc, argv);
    // From here on a termination signal waits for the event loop, which ends as Quit ends it.
    platform::TerminationSignals terminationSignals;
    QApplication::setApplicationName(QStringLiteral("Pelmot"));
    QApplication::setOrganizationDomain(QStringLiteral("pelmot.ua"));
    QApplication::setDesktopFileName(QStringLiteral("pelmot"));
    // A tray utility keeps running with every window closed.
    QApplication::setQuitOnLastWindowClosed(false);
    AppIconArt::useAsWindowIconUnlessInstalled();
    PushButtonPadding::install();

    platform::SingleInstance instance;
    if (instance.claim() == platform::SingleInstance::Claim::alreadyRunning) {
        if (platform::SingleInstance::forward(QApplication::arguments()))
            return 0;
        std::fprintf(stderr, "%s\n", qPrintable(L("Pelmot is already running.")));
        return 1;
    }

    // Before any store exists: the stores read what the migration may move into place.
    LegacyMigration::runIfNeeded();
    QtTranslations::install();

    MemoryTrimmer trimmer;
    AppDelegate delegate(options);
    QObject::connect(&instance, &platform::SingleInstance::argumentsReceived, &delegate,
                     &AppDelegate::handleForwardedArguments);
    ApplicationEnd end(terminationSignals, {.windowsAgree = [&delegate] { return delegate.windowsAgreeToQuit(); },
                                            .finishWork = [&delegate] { return delegate.finishBeforeQuit(); }});
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    delegate.applicationDidFinishLaunching();
    return QApplication::exec();
}

} // namespace

int main(int argc, char* argv[])
{
    MemoryTrimmer::shareThreadHeaps();
    if (const std::optional<int> status = platform::ProgramMode::runIfAsked(argc, argv))
        return *status;
    if (argc > 1 && std::strcmp(argv[1], "--verify-update") == 0) {
        // The update installer's check of a staged copy; it runs after the application has quit,
        // needs no display and must not reach the running instance.
        QCoreApplication tool(argc, argv);
        return UpdateInstaller::verifyFromCommandLine(QCoreApplication::arguments().mid(2));
    }
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const LaunchOptions options = LaunchOptions::parse(arguments);
    if (options.exportIconFolder) {
        // A tool mode that also serves machines without a display: it writes the icon set before
        // any application object exists, so no display connection is ever needed.
        const auto exported = AppIconArt::exportTo(QFileInfo(*options.exportIconFolder).absoluteFilePath());
        if (!exported) {
            std::fprintf(stderr, "%s\n", qPrintable(exported.error().message));
            return 1;
        }
        return 0;
    }

    return runApplication(argc, argv, options);
}
