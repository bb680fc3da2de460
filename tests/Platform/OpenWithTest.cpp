// ctest-labels: gui
#include "Platform/OpenWith.h"

#include "support/FakeFileManager.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// The desktop portal's OpenURI on its own bus connection: it reads the file it is handed and
// records the options.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.OpenURI")
public:
    // The connection's name must be the one the destructor disconnects.
    FakePortal() : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fakePortal")))
    {
        // The object goes first: once the service name is on the bus, a caller may use it at once
        // and must find the object there.
        m_registered = m_connection.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                                   QDBusConnection::ExportAllSlots)
                       && m_connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~FakePortal() override
    {
        // Gives the name up, so a test that expects no portal does not find this one.
        m_connection.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fakePortal"));
    }
    bool isRegistered() const { return m_registered; }

    QList<QVariantMap> options;
    QList<QByteArray> contents;

public slots:
    // ExportAllSlots derives the D-Bus signature from these C++ types, so changing a parameter
    // changes the method callers see. The call arrives through the event loop, which is why the
    // tests wait for it.
    QDBusObjectPath OpenFile(const QString&, const QDBusUnixFileDescriptor& file, const QVariantMap& given)
    {
        // The test waits for the options only; the contents are filled within the same call, so
        // they are there by then.
        options << given;
        QFile read;
        // The D-Bus object closes its own descriptor when it goes. The copy belongs to the QFile,
        // which closes it, so neither is closed twice.
        if (read.open(::dup(file.fileDescriptor()), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            contents << read.readAll();
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/t"));
    }

private:
    QDBusConnection m_connection;
    bool m_registered = false;
};

class OpenWithTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Closed and flushed as SetUp() returns, so the content is on disk before a test hands the
        // file on.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("picture");
    }

    // Must stay declared before the path, whose initializer asks it for the folder.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Знімок 1.png"));
    OpenedUrls opened{QStringLiteral("file")};
};

TEST_F(OpenWithTest, ThePortalOffersItsChooserForTheFile)
{
    FakePortal portal;
    ASSERT_TRUE(portal.isRegistered());
    platform::OpenWith::chooseApplication(path);
    ASSERT_TRUE(waitUntil([&] { return !portal.options.isEmpty(); }));
    EXPECT_EQ(portal.options.front().value(QStringLiteral("ask")), QVariant(true));
    EXPECT_EQ(portal.contents, QList<QByteArray>{"picture"});
    // Gives a mistaken second opening time to show up; checking at once would pass before it could
    // arrive.
    QTest::qWait(100);
    EXPECT_TRUE(opened.urls.isEmpty()) << "the default application is not asked as well";
}

TEST_F(OpenWithTest, WithoutAPortalTheDefaultApplicationOpensTheFile)
{
    platform::OpenWith::chooseApplication(path);
    ASSERT_TRUE(waitUntil([&] { return !opened.urls.isEmpty(); }));
    // The space and the Cyrillic letters in the name check that the path becomes a proper file
    // URL.
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(path)});
}

} // namespace

#include "OpenWithTest.moc"
