#include "Platform/OpenWith.h"

#include "Platform/Logging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QVariantMap>

#include <fcntl.h>
#include <unistd.h>

namespace pelmot::platform::OpenWith {

namespace {

void openWithDefault(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())); }

} // namespace

void chooseApplication(const QString& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The portal takes the open file, not its name, so a sandboxed chooser can read it too.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (!bus.isConnected() || fd < 0) {
        if (fd >= 0)
            ::close(fd);
        openWithDefault(path);
        return;
    }
    const QDBusUnixFileDescriptor file(fd); // holds its own copy
    ::close(fd);
    QDBusMessage openFile = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.OpenURI"), QStringLiteral("OpenFile"));
    openFile << QString() << QVariant::fromValue(file) << QVariantMap{{QStringLiteral("ask"), true}};
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(openFile, answerTimeoutMilliseconds));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, path] {
        watcher->deleteLater();
        // The chooser's own answer (chosen or cancelled) arrives later; only a missing portal
        // falls back.
        if (!watcher->isError())
            return;
        qCInfo(lcPlatform) << "no desktop portal offers a chooser here, opening in the default application:"
                           << watcher->error().name();
        openWithDefault(path);
    });
}

} // namespace pelmot::platform::OpenWith
