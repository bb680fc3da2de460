/*
 * Asks the file manager over the session bus to show a file, and opens the file's folder on two
 * roads: at once when the bus is not connected, or later, from the watcher's callback, when the
 * call ends in an error, a timeout included. The call is asynchronous, so the answer comes through
 * the event loop.
 */
#include "Platform/FileManager.h"

#include "Platform/DesktopOpener.h"
#include "Platform/Logging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace pelmot::platform::FileManager {

namespace {

void openFolder(const QString& path, QObject* context, std::function<void()> failed)
{
    // The last part of the path is dropped: /a/b.png opens /a.
    DesktopOpener::open(QUrl::fromLocalFile(QFileInfo(path).absolutePath()), context, std::move(failed));
}

} // namespace

void reveal(const QString& path, QObject* context, std::function<void()> failed)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(path, context, std::move(failed));
        return;
    }
    QDBusMessage showItems = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The method's arguments are a list of URIs and a startup id, in this order. Full encoding
    // turns a space in a name into %20.
    showItems << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)}
              << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(showItems, answerTimeoutMilliseconds));
    // The watcher is its own receiver, so the callback still runs when `context` is gone; the
    // guard then hands on null, not a dangling pointer.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, path, guard = QPointer(context), failed = std::move(failed)] {
                         // Deleted later because the watcher is still emitting its signal here.
                         watcher->deleteLater();
                         if (!watcher->isError())
                             return;
                         qCInfo(lcPlatform) << "no file manager selects files here, opening the folder:"
                                            << watcher->error().name();
                         openFolder(path, guard, failed);
                     });
}

} // namespace pelmot::platform::FileManager
