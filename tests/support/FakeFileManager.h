#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace pelmot::test {

// A file manager on the session bus, as a desktop's would be: it owns the common name and records
// the files it is asked to show. It has its own bus connection, so calls really cross the bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    FakeFileManager();
    ~FakeFileManager() override;
    bool isRegistered() const { return m_registered; }

    QList<QStringList> shownItems;

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId);

private:
    QDBusConnection m_connection;
    bool m_registered = false;
};

// Takes the place of the desktop's default application for one URL scheme and records what it
// was asked to open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    explicit OpenedUrls(const QString& scheme);
    ~OpenedUrls() override;

    QList<QUrl> urls;

public slots:
    void open(const QUrl& url);

private:
    QString m_scheme;
};

} // namespace pelmot::test
