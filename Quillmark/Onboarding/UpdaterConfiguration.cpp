/*
 * Gathers the updater's settings for the running application from the environment, build-time
 * macros and the application object. QCoreApplication must already exist when this runs, since
 * both program paths and the process id are read through it. Quitting and alerting are only stored
 * here as callables, for the updater to run later.
 */
#include "Quillmark/Onboarding/UpdaterConfiguration.h"

#include "Localization/LiteralText.h"
#include "Platform/AlertLayout.h"
#include "Platform/Defaults.h"
#include "Platform/PrivateFolders.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace pelmot {

UpdaterConfiguration UpdaterConfiguration::running()
{
    // The environment may point at another feed, as a test or staging setup does; the archive it
    // names must still carry the maker's signature.
    const QByteArray feed = qgetenv("QuillmarkUpdateFeed");
    // An unset variable and one set to nothing both read as empty, so either way the built-in feed
    // is used.
    return UpdaterConfiguration{
        .feedURL = feed.isEmpty() ? QUrl(QStringLiteral(PELMOT_UPDATE_FEED)) : QUrl(QString::fromLocal8Bit(feed)),
        .publicKey = QByteArray::fromHex(PELMOT_UPDATE_PUBLIC_KEY),
        .currentVersion = QStringLiteral(PELMOT_VERSION),
        .executablePath = QCoreApplication::applicationFilePath(),
        .verifierPath = QCoreApplication::applicationFilePath(),
        .processId = QCoreApplication::applicationPid(),
        .dataFolder = platform::applicationDataPath(),
        .defaults = &platform::Defaults::standard(),
        .quit = [] { QCoreApplication::quit(); },
        .alert =
            [](const QString& text, const QString& informative) {
                // The box can live on the stack because exec() returns only once the message is
                // dismissed.
                QMessageBox box;
                box.setIcon(QMessageBox::Warning);
                box.setText(text);
                box.setInformativeText(informative);
                LiteralText::showAsWritten(box);
                platform::AlertLayout::fit(box);
                box.exec();
            },
    };
}

} // namespace pelmot
