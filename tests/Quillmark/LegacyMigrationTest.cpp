// ctest-labels: unit
#include "Quillmark/Onboarding/LegacyMigration.h"

#include "CaptureHistory/HistoryPersistence.h"
#include "Platform/Defaults.h"
#include "Platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace pelmot;

namespace {

// Tests the move from an old edition's preferences, data folder and running processes to ours. The
// preferences under test sit in a temporary folder, but the old and new data folders are real
// paths next to each other, which are deleted before each test; the tests must therefore run with
// a data location of their own. Most folder tests write files into the old folder, run the whole
// migration and look at what is left on both sides. A flag in the preferences ends it for good
// after the first run, so a test that runs it twice checks just that.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Gives an empty array for a file that can't be opened as well as for an empty one, so comparing
// with real content also proves that the file exists.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The two members besides the format are there to show that a rename leaves the rest of the
// settings alone.
QByteArray settingsWithFormat(const char* format)
{
    return QByteArray::fromStdString(nlohmann::json{{"playSounds", false}, {"fileNameTemplate", {{"format", format}, {"counter", 3}}}}.dump());
}

// GoogleTest builds a new fixture for each test, so the preferences start empty. The temporary
// folder is declared first because the path of the preferences is made from it.
class LegacyMigrationTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    platform::Defaults own{folder.filePath("defaults.json")};
    // cleanPath drops a trailing slash, with which absolutePath() below would give the folder
    // itself and not its parent. The old folder is thus a sibling: /data/new gives
    // /data/Quillmark.
    const QString newFolder = QDir::cleanPath(HistoryPersistence::folder());
    const QString oldFolder = QFileInfo(newFolder).absolutePath() + "/Quillmark";

    void SetUp() override
    {
        // Unlike the preferences, these folders outlast a test, and a leftover new folder would
        // stop the next migration from moving anything.
        QDir(newFolder).removeRecursively();
        QDir(oldFolder).removeRecursively();
    }

    // Gives the format as JSON text, quotes included, so an empty result means no format at all.
    // Parsing without exceptions yields a value that is no object when the settings aren't JSON,
    // which ends the lookup early.
    std::string formatAfterRename(const QByteArray& settings)
    {
        own.set("QuillmarkSettings", settings);
        LegacyMigration::renameFileNamePrefix(own);
        const auto json = nlohmann::json::parse(own.data("QuillmarkSettings").value_or(QByteArray()).toStdString(), nullptr, false);
        return json.is_object() && json.contains("fileNameTemplate") && json["fileNameTemplate"].contains("format")
            ? json["fileNameTemplate"]["format"].dump() : "";
    }
};

} // namespace

TEST_F(LegacyMigrationTest, TheProductWordAtTheStartOfTheTemplateIsReplaced)
{
    EXPECT_EQ(formatAfterRename(settingsWithFormat("Quillmark {date} at {time}")), R"("Pelmot {date} at {time}")");
    EXPECT_EQ(formatAfterRename(settingsWithFormat("QuillmarkShot {date}")), R"("PelmotShot {date}")");
    EXPECT_EQ(formatAfterRename(settingsWithFormat("Shot by Quillmark")), R"("Shot by Quillmark")");
    const auto json = nlohmann::json::parse(own.data("QuillmarkSettings")->toStdString());
    EXPECT_EQ(json["fileNameTemplate"]["counter"], 3) << "other members stay";

    // No template, a format that is no string, a template that is no object, and no JSON at all.
    // The bytes are compared, so even writing the same settings back in another layout would fail.
    const QByteArray untouched[] = {
        R"({"playSounds":true})", R"({"fileNameTemplate":{"format":7}})", R"({"fileNameTemplate":"Quillmark"})", "not json",
    };
    for (const QByteArray& settings : untouched) {
        own.set("QuillmarkSettings", settings);
        LegacyMigration::renameFileNamePrefix(own);
        EXPECT_EQ(own.data("QuillmarkSettings"), settings) << settings.toStdString();
    }
}

TEST_F(LegacyMigrationTest, PreferencesAreCopiedOnlyWhenWeHaveNoneOfOurOwn)
{
    const QVariantMap old{{"QuillmarkSettings", settingsWithFormat("Quillmark {date}")},
        {"QuillmarkOnboardingDone", true}, {"SavedAreas", "old areas"}};

    // This key alone doesn't count as having preferences of our own, so the copy still takes place
    // and overwrites it.
    own.set("SavedAreas", "new areas");
    LegacyMigration::migratePreferences(own, old);
    EXPECT_EQ(own.string("SavedAreas"), "old areas") << "other keys of ours are replaced";
    EXPECT_FALSE(own.contains("QuillmarkOnboardingDone")) << "the guide is not skipped";
    EXPECT_EQ(formatAfterRename(*own.data("QuillmarkSettings")), R"("Pelmot {date}")");

    for (const char* ours : {"QuillmarkShortcuts", "appLanguage"}) {
        // A file for each key, so the second round doesn't find the first one's key and stop
        // because of that.
        platform::Defaults fresh(folder.filePath(QString("fresh-%1.json").arg(ours)));
        fresh.set(ours, "mine");
        LegacyMigration::migratePreferences(fresh, old);
        EXPECT_FALSE(fresh.contains("SavedAreas")) << ours;
    }
}

// Only a URL below the old folder is rewritten. One on the desktop stays, and so does the one
// naming the folder itself, which has nothing after the folder's path.
TEST_F(LegacyMigrationTest, TheDataFolderMovesAndTheHistoryFollowsIt)
{
    const QUrl moved = QUrl::fromLocalFile(oldFolder + "/media/Quillmark shot.png");
    const QUrl elsewhere = QUrl::fromLocalFile(QDir::homePath() + "/Desktop/shot.png");
    const QUrl folderItself = QUrl::fromLocalFile(oldFolder);
    const nlohmann::json history = {
        {{"url", moved.toString(QUrl::FullyEncoded).toStdString()}, {"kind", "screenshot"}, {"created", 1.5}},
        {{"url", elsewhere.toString(QUrl::FullyEncoded).toStdString()}, {"kind", "video"}},
        {{"url", folderItself.toString(QUrl::FullyEncoded).toStdString()}},
    };
    write(oldFolder + "/history.json", QByteArray::fromStdString(history.dump()));
    // The space in the name checks that the history is matched and rewritten in encoded form, with
    // %20.
    write(oldFolder + "/media/Quillmark shot.png", "png");
    write(oldFolder + "/Updates/pelmot-2.tar.gz", "update");

    LegacyMigration::run(own, {});

    EXPECT_FALSE(QFileInfo::exists(oldFolder));
    EXPECT_EQ(read(newFolder + "/media/Quillmark shot.png"), "png");
    EXPECT_FALSE(QFileInfo::exists(newFolder + "/Updates"));
    const auto index = nlohmann::json::parse(read(newFolder + "/history.json").toStdString());
    EXPECT_EQ(index[0]["url"], QUrl::fromLocalFile(newFolder + "/media/Quillmark shot.png").toString(QUrl::FullyEncoded).toStdString());
    EXPECT_EQ(index[0]["kind"], "screenshot");
    EXPECT_EQ(index[0]["created"], 1.5);
    EXPECT_EQ(index[1]["url"], elsewhere.toString(QUrl::FullyEncoded).toStdString());
    EXPECT_EQ(index[2]["url"], folderItself.toString(QUrl::FullyEncoded).toStdString());
    // Qt keeps the permissions of group and others in the two lowest hex digits: reading and
    // writing for the owner gives 0x6600, and 0x6600 & 0x0077 is 0.
    EXPECT_EQ(QFileInfo(newFolder + "/history.json").permissions().toInt() & 0x0077, 0) << "readable by the user only";
    EXPECT_EQ(own.boolean("PelmotLegacyMigrationDone"), true);

    // Once done it never runs again, even when there is something to move.
    write(oldFolder + "/history.json", "[]");
    // With our folder gone, only the flag can keep the second run from moving the old one.
    QDir(newFolder).removeRecursively();
    LegacyMigration::run(own, {});
    EXPECT_TRUE(QFileInfo::exists(oldFolder + "/history.json"));
}

// The running instance locks the profile in the new folder before the migration runs.
TEST_F(LegacyMigrationTest, AFolderHoldingOnlyTheInstanceLockGivesWayAndTheLockStaysHeld)
{
    write(oldFolder + "/history.json", "[]");
    write(oldFolder + "/media/shot.png", "png");
    const QString lockName = QString::fromLatin1(platform::SingleInstance::lockName);
    write(newFolder + "/" + lockName, "");
    const int held = ::open(QFile::encodeName(newFolder + "/" + lockName).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // A flock belongs to the open file and not to its path, so it survives a rename for as long as
    // this descriptor stays open.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    LegacyMigration::run(own, {});

    EXPECT_EQ(read(newFolder + "/media/shot.png"), "png");
    EXPECT_FALSE(QFileInfo::exists(oldFolder));
    const int other = ::open(QFile::encodeName(newFolder + "/" + lockName).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0) << "the lock moved with the profile";
    // A second open has a lock of its own that conflicts with the first, even within one process.
    // Had the lock file been made anew instead of moved, this call would succeed.
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "and is still held";
    ::close(other);
    ::close(held);
}

// Even an empty folder blocks the move, while one that holds just the instance lock gives way, as
// the test above shows. The old folder then keeps everything, its updates included.
TEST_F(LegacyMigrationTest, AnExistingFolderOfOursIsNeverReplacedOrMerged)
{
    write(oldFolder + "/history.json", "[]");
    write(oldFolder + "/Updates/pelmot-2.tar.gz", "update");
    ASSERT_TRUE(QDir().mkpath(newFolder)) << "even an empty one";

    LegacyMigration::run(own, {});

    // Hidden entries are listed too, so nothing merged in under a dotted name goes unnoticed.
    QStringList entries = QDir(newFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // This test keeps its defaults outside our folders, so saving them leaves the claims folder.
    entries.removeOne(QStringLiteral("claims"));
    EXPECT_TRUE(entries.isEmpty()) << entries.join(u' ').toStdString();
    EXPECT_EQ(read(oldFolder + "/history.json"), "[]");
    EXPECT_TRUE(QFileInfo::exists(oldFolder + "/Updates/pelmot-2.tar.gz"));
    EXPECT_EQ(own.boolean("PelmotLegacyMigrationDone"), true) << "set whatever the steps achieved";
}

TEST_F(LegacyMigrationTest, OldProcessesAreFoundByTheirProgramAndEndedWhenTheyDoNotQuit)
{
    EXPECT_TRUE(LegacyMigration::processesOf(LegacyMigration::installed().executables).isEmpty());

    // A program that ignores the request to quit, under a name nobody else uses.
    const QString program = folder.filePath("old edition");
    // A copy of the shell has a path of its own, so it can be told from the other shell below,
    // which runs from /bin/sh.
    ASSERT_TRUE(QFile::copy("/bin/sh", program));
    QProcess stubborn;
    // It waits on its own input rather than on a child: a child forked from it runs the same
    // program until it execs, and would be counted.
    stubborn.start(program, {"-c", "trap '' TERM; while :; do read line; done"});
    ASSERT_TRUE(stubborn.waitForStarted());
    QProcess other;
    other.start("/bin/sh", {"-c", "sleep 30"});
    ASSERT_TRUE(other.waitForStarted());

    EXPECT_EQ(LegacyMigration::processesOf({program}), QList<qint64>{stubborn.processId()});

    LegacyMigration::quitOldApp({program}, std::chrono::milliseconds(300));
    EXPECT_TRUE(stubborn.waitForFinished(3000));
    // QProcess reports a process ended by a signal as crashed; a shell that had quit by itself
    // would show a normal exit.
    EXPECT_EQ(stubborn.exitStatus(), QProcess::CrashExit) << "killed after the grace period";
    EXPECT_EQ(other.state(), QProcess::Running) << "another program is left alone";
    // Ended and waited for here, so that the QProcess isn't destroyed while its program still
    // runs.
    other.kill();
    other.waitForFinished();
}
