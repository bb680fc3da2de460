/*
 * Stands in for the desktop's file manager on the session bus and for its URL handler, recording
 * what the application asks of each. Both hook in on construction and unhook on destruction, so
 * they must outlive the calls under test.
 */
#include "support/FakeFileManager.h"

#include <QDBusConnectionInterface>
#include <QDesktopServices>

namespace pelmot::test {

namespace {
const QString service = QStringLiteral("org.freedesktop.FileManager1");
}

FakeFileManager::FakeFileManager()
    : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-file-manager")))
{
    // The object is registered before the service name, so a caller that sees the name also finds
    // the object.
    m_registered = m_connection.isConnected()
        && m_connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                                       QDBusConnection::ExportAllSlots)
        && m_connection.registerService(service);
}

FakeFileManager::~FakeFileManager()
{
    m_connection.unregisterService(service);
    m_connection.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
}

void FakeFileManager::ShowItems(const QStringList& uris, const QString&) { shownItems.append(uris); }

OpenedUrls::OpenedUrls(const QString& scheme)
    : m_scheme(scheme)
{
    // Qt calls the handler by its slot name, so the string must match the method.
    QDesktopServices::setUrlHandler(scheme, this, "open");
}

OpenedUrls::~OpenedUrls() { QDesktopServices::unsetUrlHandler(m_scheme); }

void OpenedUrls::open(const QUrl& url) { urls.append(url); }

} // namespace pelmot::test
