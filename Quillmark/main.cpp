#include "Platform/SingleInstance.h"
#include "Quillmark/Shell/AppDelegate.h"
#include "Quillmark/Shell/LaunchOptions.h"

#include <QApplication>

using namespace pelmot;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelmot"));
    QApplication::setOrganizationDomain(QStringLiteral("pelmot.ua"));
    QApplication::setDesktopFileName(QStringLiteral("pelmot"));
    // A tray utility keeps running with every window closed.
    QApplication::setQuitOnLastWindowClosed(false);

    const LaunchOptions options = LaunchOptions::parse(QApplication::arguments());

    platform::SingleInstance instance;
    if (instance.claim() == platform::SingleInstance::Claim::alreadyRunning)
        return platform::SingleInstance::forward(QApplication::arguments()) ? 0 : 1;

    AppDelegate delegate(options);
    QObject::connect(&instance, &platform::SingleInstance::argumentsReceived, &delegate,
                     &AppDelegate::handleForwardedArguments);
    delegate.applicationDidFinishLaunching();
    return QApplication::exec();
}
