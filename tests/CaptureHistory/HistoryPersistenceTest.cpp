// ctest-labels: unit
#include "CaptureHistory/HistoryPersistence.h"
#include "Platform/AtomicFile.h"

#include <QDir>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <vector>
#include <sys/stat.h>

using namespace pelmot;

namespace {

constexpr double day = 86400;

mode_t modeOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The same moment the pruning reads: birth time where recorded, else the last change.
QDateTime creationOf(const QString& path)
{
    struct statx info {};
    ::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info);
    const auto& stamp = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    return QDateTime::fromMSecsSinceEpoch(qint64(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1000000, Qt::UTC);
}

// Makes `path` look written `secondsAgo` seconds before now, by an earlier run of the program.
void backdate(const QString& path, int secondsAgo)
{
    const struct timespec stamp {::time(nullptr) - secondsAgo, 0};
    const struct timespec times[2] = {stamp, stamp};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0) << path.toStdString();
}

QByteArray wholePNG()
{
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

class Persistence : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(HistoryPersistence::folder()).removeRecursively();
        ASSERT_TRUE(captures.isValid());
    }

    CaptureMedia capture(const QString& name, const QDateTime& date)
    {
        const QString path = captures.filePath(name);
        writeFile(path);
        return CaptureMedia(QUrl::fromLocalFile(path), date);
    }

    QStringList asideFiles() const
    {
        return QDir(HistoryPersistence::folder()).entryList({"history.json.unreadable-*"}, QDir::Files | QDir::Hidden);
    }

    QTemporaryDir captures;
    const QDateTime now = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
};

TEST_F(Persistence, FirstLoadMakesThePrivateFolderAndFindsNothing)
{
    EXPECT_TRUE(HistoryPersistence::load(day, now).isEmpty());
    EXPECT_EQ(modeOf(HistoryPersistence::folder()), 0700u);
    EXPECT_FALSE(QFileInfo::exists(HistoryPersistence::indexPath()));
    HistoryPersistence::pruneMedia(day, now);
    EXPECT_FALSE(QFileInfo::exists(HistoryPersistence::mediaFolder()));
}

TEST_F(Persistence, SavedRecordsComeBackInOrderWithoutMissingFiles)
{
    CaptureMedia full = capture("Clip №1 #2.mp4", now.addSecs(-10));
    full.appMetadata = AppMetadata{"Editor", "Café — notes", "org.editor", QUrl::fromLocalFile("/usr/bin/editor")};
    full.duration = "1:05";
    full.cloudURL = QUrl("https://share.example/v/1");
    full.cloudMediaID = 9007199254740993;
    const CaptureMedia gone = capture("gone.png", now.addSecs(-20));
    const CaptureMedia folder(QUrl::fromLocalFile(captures.path()), now.addSecs(-30));
    const CaptureMedia minimal = capture("minimal.png", now.addMSecs(-40123));

    HistoryPersistence::save({full, gone, folder, minimal});
    ASSERT_TRUE(QFile::remove(gone.url.toLocalFile()));

    EXPECT_EQ(HistoryPersistence::load(day, now), (QList<CaptureMedia>{full, folder, minimal}));

    const auto json = nlohmann::json::parse(readFile(HistoryPersistence::indexPath()).toStdString());
    ASSERT_EQ(json.size(), 4u);
    EXPECT_EQ(json[3].size(), 2u);
    EXPECT_TRUE(json[3].contains("url") && json[3].contains("creationDate"));
}

TEST_F(Persistence, AnEmptyListIsAnEmptyArrayAndUnstorableRecordsAreLeftOut)
{
    HistoryPersistence::save({});
    EXPECT_EQ(readFile(HistoryPersistence::indexPath()), "[]");

    const CaptureMedia good = capture("good.png", now);
    HistoryPersistence::save({CaptureMedia(QUrl("https://example.com/a.png"), now), good, CaptureMedia(QUrl::fromLocalFile("/x.png"), {})});
    EXPECT_EQ(HistoryPersistence::load(std::nullopt, now), QList<CaptureMedia>{good});
}

TEST_F(Persistence, RetentionKeepsAnAgeEqualToTheInterval)
{
    struct Case {
        std::optional<double> retention;
        QStringList kept;
    };
    const QList<CaptureMedia> saved{capture("future.png", now.addSecs(1)), capture("now.png", now),
                                    capture("day.png", now.addSecs(-86400)), capture("dayAndSecond.png", now.addSecs(-86401)),
                                    capture("ancient.png", now.addYears(-20))};
    const Case cases[] = {
        {day, {"future.png", "now.png", "day.png"}},
        {0.0, {"future.png", "now.png"}},
        {std::nullopt, {"future.png", "now.png", "day.png", "dayAndSecond.png", "ancient.png"}},
    };
    for (const Case& c : cases) {
        HistoryPersistence::save(saved);
        QStringList kept;
        for (const CaptureMedia& media : HistoryPersistence::load(c.retention, now))
            kept << media.url.fileName();
        EXPECT_EQ(kept, c.kept);
    }
}

TEST_F(Persistence, IndexIsOwnerOnlyFromItsFirstByteAndFoldersAreRepaired)
{
    HistoryPersistence::save({capture("a.png", now)});
    EXPECT_EQ(modeOf(HistoryPersistence::indexPath()), 0600u);
    EXPECT_EQ(modeOf(HistoryPersistence::folder()), 0700u);

    ASSERT_EQ(::chmod(QFile::encodeName(HistoryPersistence::indexPath()).constData(), 0644), 0);
    HistoryPersistence::save({capture("a.png", now)});
    EXPECT_EQ(modeOf(HistoryPersistence::indexPath()), 0600u);

    QDir().mkpath(HistoryPersistence::mediaFolder());
    ::chmod(QFile::encodeName(HistoryPersistence::folder()).constData(), 0755);
    ::chmod(QFile::encodeName(HistoryPersistence::mediaFolder()).constData(), 0777);
    ::chmod(QFile::encodeName(HistoryPersistence::indexPath()).constData(), 0666);
    EXPECT_EQ(HistoryPersistence::load(day, now).size(), 1);
    EXPECT_EQ(modeOf(HistoryPersistence::folder()), 0700u);
    EXPECT_EQ(modeOf(HistoryPersistence::mediaFolder()), 0700u);
    EXPECT_EQ(modeOf(HistoryPersistence::indexPath()), 0600u);
}

TEST_F(Persistence, AnUnreadableIndexIsKeptAsideBeforeTheNextSave)
{
    const QByteArray malformed[] = {
        R"([{"url":"file:///c/a.png","creationDate":1},{"url":"file:///c/b.png"}])",
        R"([{"url":"http://example.com/a.png","creationDate":1}])",
        "[{\"url\":",
        "",
    };
    for (const QByteArray& bytes : malformed) {
        SCOPED_TRACE(bytes.toStdString());
        QDir(HistoryPersistence::folder()).removeRecursively();
        QDir().mkpath(HistoryPersistence::folder());
        writeFile(HistoryPersistence::indexPath(), bytes);

        EXPECT_TRUE(HistoryPersistence::load(std::nullopt, now).isEmpty());
        HistoryPersistence::save({capture("new.png", now)});

        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readFile(QDir(HistoryPersistence::folder()).filePath(aside[0])), bytes);
        EXPECT_EQ(HistoryPersistence::load(std::nullopt, now).size(), 1);
    }
}

TEST_F(Persistence, PruningDeletesOnlyOldItemsDirectlyInsideMedia)
{
    const QString media = HistoryPersistence::mediaFolder();
    HistoryPersistence::makePrivateFolder(media);
    writeFile(media + "/a.png");
    const QDateTime created = creationOf(media + "/a.png");

    HistoryPersistence::pruneMedia(day, created.addSecs(86400));
    EXPECT_TRUE(QFileInfo::exists(media + "/a.png"));
    HistoryPersistence::pruneMedia(std::nullopt, created.addYears(30));
    EXPECT_TRUE(QFileInfo::exists(media + "/a.png"));
    HistoryPersistence::pruneMedia(day, created.addSecs(86400).addMSecs(1));
    EXPECT_FALSE(QFileInfo::exists(media + "/a.png"));

    const QString outside = captures.filePath("keep/precious.png");
    writeFile(outside);
    writeFile(media + "/.hidden");
    writeFile(media + "/folder/inner/deep.png");
    ASSERT_TRUE(QFile::link(outside, media + "/link-to-file"));
    ASSERT_TRUE(QFile::link(captures.filePath("keep"), media + "/folder/link-to-folder"));
    HistoryPersistence::pruneMedia(day, now.addYears(30));
    EXPECT_TRUE(QDir(media).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(media));
    EXPECT_EQ(readFile(outside), "x");
}

TEST_F(Persistence, PruningNeverFollowsAMediaFolderThatIsALink)
{
    QDir().mkpath(HistoryPersistence::folder());
    writeFile(captures.filePath("elsewhere/old.png"));
    ASSERT_TRUE(QFile::link(captures.filePath("elsewhere"), HistoryPersistence::mediaFolder()));
    HistoryPersistence::pruneMedia(day, now.addYears(30));
    HistoryPersistence::secureFolders();
    EXPECT_TRUE(QFileInfo::exists(captures.filePath("elsewhere/old.png")));
    EXPECT_NE(modeOf(captures.filePath("elsewhere")), 0700u);
}

// What a kill at each step of a capture leaves behind, and what the next start makes of it: every
// finished capture is in the history, and nothing half-made or temporary remains.
TEST_F(Persistence, AStartAfterAKillAtAnyStepOfACaptureKeepsEveryFinishedCapture)
{
    const QByteArray png = wholePNG();
    const struct {
        const char* step;
        QList<std::pair<const char*, QByteArray>> mediaFiles;
        bool strayIndexWrite;
        QStringList indexed;
        // The index is stamped 100 s ago: 100 is the same clock tick, 150 an image that another
        // capture's index save overtook while it was being encoded.
        int writtenSecondsAgo = 50;
    } cases[] = {
        {"after claiming the name", {{"Shot.png", {}}}, false, {}},
        {"while writing the image", {{"Shot.png", {}}, {".Shot.png.partial-a1B2c3", png.left(png.size() / 2)}}, false, {}},
        {"before the rename", {{"Shot.png", {}}, {".Shot.png.partial-a1B2c3", png}}, false, {"Shot.png"}},
        {"before the rename, in the index's tick", {{"Shot.png", {}}, {".Shot.png.partial-a1B2c3", png}}, false, {"Shot.png"}, 100},
        {"before the rename, older than the index", {{"Shot.png", {}}, {".Shot.png.partial-a1B2c3", png}}, false, {"Shot.png"}, 150},
        {"before the index write", {{"Shot.png", png}}, false, {"Shot.png"}},
        {"before the index write, in the index's tick", {{"Shot.png", png}}, false, {"Shot.png"}, 100},
        {"while writing the index", {{"Shot.png", png}}, true, {"Shot.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        QDir(HistoryPersistence::folder()).removeRecursively();
        const QString media = HistoryPersistence::mediaFolder();
        ASSERT_TRUE(HistoryPersistence::privateMediaFolder());
        const CaptureMedia earlier(QUrl::fromLocalFile(media + "/Earlier.png"), now);
        writeFile(media + "/Earlier.png", png);
        writeFile(media + "/Removed from the history.png", png);
        HistoryPersistence::save({earlier});
        backdate(media + "/Removed from the history.png", 120);
        backdate(media + "/Earlier.png", 120);
        backdate(HistoryPersistence::indexPath(), 100);
        for (const auto& [name, bytes] : c.mediaFiles) {
            writeFile(media + "/" + name, bytes);
            backdate(media + "/" + name, c.writtenSecondsAgo);
        }
        if (c.strayIndexWrite) {
            writeFile(HistoryPersistence::folder() + "/.history.json.partial-Zz9Yy8", "[{\"url\":");
            backdate(HistoryPersistence::folder() + "/.history.json.partial-Zz9Yy8", 40);
        }

        const QList<CaptureMedia> loaded = HistoryPersistence::load(std::nullopt, now);
        QStringList names;
        for (const CaptureMedia& item : loaded)
            names.append(QFileInfo(item.url.toLocalFile()).fileName());
        EXPECT_EQ(names, QStringList{"Earlier.png"} + c.indexed);
        EXPECT_EQ(HistoryPersistence::load(std::nullopt, now), loaded) << "the recovered records were saved";
        const QStringList left = QDir(media).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left, (QStringList{"Earlier.png", "Removed from the history.png"} + c.indexed));
        EXPECT_EQ(QDir(HistoryPersistence::folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"history.json"});
        if (!c.indexed.isEmpty() && c.mediaFiles.size() > 1 && c.mediaFiles.front().second.isEmpty())
            EXPECT_EQ(readFile(media + "/Shot.png"), png);
    }
}

TEST_F(Persistence, ACaptureStillBeingWrittenIsNeverTakenForALeftover)
{
    const QString media = HistoryPersistence::mediaFolder();
    ASSERT_TRUE(HistoryPersistence::privateMediaFolder());
    std::vector<int> writing;
    for (const QString& name : {QStringLiteral("Claimed.png"), QStringLiteral(".Claimed.png.partial-a1B2c3")}) {
        writing.push_back(::open(QFile::encodeName(media + "/" + name).constData(), O_WRONLY | O_CREAT, 0600));
        ASSERT_TRUE(platform::markBeingWritten(writing.back()));
    }
    ::write(writing.back(), wholePNG().constData(), size_t(wholePNG().size()));
    HistoryPersistence::load(std::nullopt, now);
    EXPECT_EQ(QDir(media).entryList(QDir::Files | QDir::Hidden).size(), 2);
    for (int fd : writing)
        ::close(fd);
    HistoryPersistence::load(std::nullopt, now);
    EXPECT_EQ(QDir(media).entryList(QDir::Files | QDir::Hidden), QStringList{"Claimed.png"}) << "completed once the writer is gone";
}

TEST_F(Persistence, ARecordNamingAFifoCountsAsGone)
{
    const CaptureMedia image = capture("a.png", now);
    const QString fifo = captures.filePath("b.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    HistoryPersistence::save({image, CaptureMedia(QUrl::fromLocalFile(fifo), now)});
    EXPECT_EQ(HistoryPersistence::load(std::nullopt, now), QList<CaptureMedia>{image});
}

// A data folder that is a link to another folder fails its check: nothing is written into it,
// read from it or removed from it, however old its files are.
TEST_F(Persistence, ALinkedDataFolderIsNeverWrittenNorPruned)
{
    const QString target = captures.filePath("someone else");
    writeFile(target + "/media/old.png");
    writeFile(target + "/history.json", "[]");
    backdate(target + "/media/old.png", 400 * 86400);
    ASSERT_TRUE(QFile::link(target, HistoryPersistence::folder()));

    HistoryPersistence::pruneMedia(day, QDateTime::currentDateTimeUtc());
    HistoryPersistence::save({capture("a.png", now)});
    EXPECT_TRUE(HistoryPersistence::load(std::nullopt, now).isEmpty());
    EXPECT_FALSE(HistoryPersistence::privateMediaFolder());
    EXPECT_TRUE(QFileInfo::exists(target + "/media/old.png"));
    EXPECT_EQ(readFile(target + "/history.json"), "[]");
    EXPECT_NE(modeOf(target), 0700u);
    QFile::remove(HistoryPersistence::folder());
}

} // namespace
