/*
 * Lays out an installed copy of the application in a temporary folder before each test and
 * supplies what is needed to update it. publish() packs entries into an archive, hashes and signs
 * it, and puts the archive and its release record on the local server; makeUpdater() builds an
 * updater that reads that record, holds the matching public key and works on that install. check()
 * then drives the updater until it has left its checking and downloading states. The updater's
 * callbacks write into the fixture, so it must not outlive the test.
 */
#pragma once

// A test install, a signing key, a local feed and an updater pointed at all three. Header-only:
// it names the application's updater, which the shared support library does not link.

#include "Platform/Defaults.h"
#include "Quillmark/Onboarding/Updater.h"
#include "support/TestEnvironment.h"
#include "support/UpdateFeedServer.h"
#include "support/UpdatePackage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pelmot::test {

class UpdateFixture : public ::testing::Test {
protected:
    static constexpr qint64 installedBuild = 5;

    void SetUp() override
    {
        // The spaces and both kinds of quotes break a shell command that uses the path without
        // quoting it.
        install = dir.filePath(QStringLiteral("Apps with spaces 'and' \"quotes\"/Pelmot"));
        for (const ArchiveEntry& entry : installEntries(installedBuild, markerPath(), QStringLiteral("old"))) {
            // mid(7) drops the leading "Pelmot/", so "Pelmot/bin/pelmot" lands at "bin/pelmot"
            // under the install. Links match neither branch below and are left out.
            const QString path = QDir(install).filePath(entry.path.mid(7));
            if (entry.kind == ArchiveEntry::Kind::folder) {
                QDir().mkpath(path);
            } else if (entry.kind == ArchiveEntry::Kind::file) {
                // The entry for share/notes.txt comes without one for its folder, so a file's
                // parent folder is made here.
                QDir().mkpath(QFileInfo(path).path());
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                file.write(entry.content);
                // 0100 is the owner's execute bit, which 0755 has and 0644 lacks.
                file.setPermissions(entry.mode & 0100 ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                      : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            }
        }
    }

    QString markerPath() const { return dir.filePath(QStringLiteral("started")); }
    QString marker() const
    {
        QFile file(markerPath());
        // A marker that does not exist yet reads as an empty string, just like an empty one.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }
    QString updatesFolder() const { return dir.filePath(QStringLiteral("data/Updates")); }
    QStringList updateFiles() const
    {
        return QDir(updatesFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    std::unique_ptr<Updater> makeUpdater(QUrl feed = {})
    {
        // The limits, process id and poll interval are read here, so a test has to set them before
        // this call.
        auto updater = std::make_unique<Updater>(UpdaterConfiguration{
            .feedURL = feed.isEmpty() ? server.url(QStringLiteral("/latest.json")) : feed,
            .publicKey = key.publicKey(),
            .currentVersion = QStringLiteral("1.0"),
            .executablePath = install + QStringLiteral("/bin/pelmot"),
            .verifierPath = binaryDir() + QStringLiteral("/bin/pelmot"),
            .processId = runningProcessId,
            .exitPollInterval = exitPollInterval,
            .dataFolder = dir.filePath(QStringLiteral("data")),
            .defaults = &defaults,
            .feedLimits = feedLimits,
            .archiveLimits = archiveLimits,
            .quit = [this] { ++quits; },
            .alert = [this](const QString& text, const QString& informative) { alerts.push_back(text + u'\n' + informative); },
        });
        // Set after construction, so a change during the constructor is not counted.
        updater->onChange = [this] { ++changes; };
        return updater;
    }

    // Publishes `build` with the given archive content; `tamper` may spoil the record.
    UpdateRelease publish(qint64 build, const std::vector<ArchiveEntry>& entries,
                          const std::function<void(UpdateRelease&)>& tamper = {})
    {
        // The archive comes first because the record carries the hash and signature of the very
        // bytes that are served.
        const QByteArray archive = makeArchive(entries);
        const QString path = QStringLiteral("/Pelmot-%1.archive").arg(build);
        UpdateRelease release{QStringLiteral("2.0"),
                              build,
                              QStringLiteral("Швидше | Менше"),
                              QStringLiteral("Faster | Smaller"),
                              {},
                              {},
                              QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex()),
                              server.url(path).toString(),
                              QString::fromLatin1(key.sign(archive).toBase64())};
        // Runs before the record is encoded, so a changed field reaches the updater and the
        // returned release alike, while the archive stays as it was made.
        if (tamper)
            tamper(release);
        server.serve(path, {200, archive});
        // Each publish replaces this record, while archives of other builds stay at their own
        // paths.
        server.serve(QStringLiteral("/latest.json"), {200, release.encode()});
        return release;
    }
    UpdateRelease publish(qint64 build) { return publish(build, installEntries(build, markerPath(), QStringLiteral("new"))); }

    // Runs one check to its end.
    static void check(Updater& updater, bool userInitiated = true)
    {
        updater.check(userInitiated);
        // A failed ASSERT leaves this function alone; the calling test runs on unless it looks for
        // the failure.
        ASSERT_TRUE(waitUntil([&] {
            return updater.state() != Updater::State::checking && updater.state() != Updater::State::downloading;
        }, std::chrono::seconds(20)));
    }

    // Declared before the defaults, whose path is built from it, and so removed after them.
    QTemporaryDir dir;
    platform::Defaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    UpdateFeedServer server;
    SigningKey key;
    QString install;
    // Tight enough that a test sees a slow server given up within a second or two.
    TransferLimits feedLimits{.deadline = std::chrono::seconds(3),
                              .rateWindow = std::chrono::seconds(1),
                              .minimumRate = 1000};
    TransferLimits archiveLimits = UpdaterConfiguration{}.archiveLimits;
    // The process an installation waits for, and how often the installer looks at it.
    qint64 runningProcessId = 0;
    std::chrono::milliseconds exitPollInterval = ProcessExit::pollInterval;
    int changes = 0;
    int quits = 0;
    QStringList alerts;
};

} // namespace pelmot::test
