// ctest-labels: unit
#include "CaptureHistory/HistoryPersistence.h"
#include "CaptureHistory/MediaRecovery.h"
#include "CaptureKit/GIFEncoder.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileClaims.h"
#include "support/EnglishTexts.h"
#include "support/EncodedPicture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <functional>
#include <vector>
#include <sys/stat.h>

using namespace pelmot;

namespace {

// In seconds, the unit in which the retention interval is given.
constexpr double day = 86400;

// Looks at a link itself, not at its target, and strips the file type from the mode. A missing
// path gives 0, which matches none of the modes expected here.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Creates missing parent folders and replaces earlier content. The file is closed on return, so
// the bytes can be read and the time stamps changed right after. A failed ASSERT leaves this
// helper but not the calling test.
void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file that is missing or cannot be opened reads as empty, so tests that depend on a file being
// there check that separately.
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
    // The mask says whether the file system supplied a birth time; without that bit the field
    // holds nothing usable. Nanoseconds are cut down to whole milliseconds.
    const auto& stamp = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    return QDateTime::fromMSecsSinceEpoch(qint64(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1000000, Qt::UTC);
}

// Makes `path` look written `secondsAgo` seconds before now, by an earlier run of the program.
void backdate(const QString& path, int secondsAgo)
{
    // Sets access and change time alike, in whole seconds. A birth time cannot be set this way, so
    // the pruning test moves the clock it passes in instead of ageing its files.
    const struct timespec stamp {::time(nullptr) - secondsAgo, 0};
    const struct timespec times[2] = {stamp, stamp};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0) << path.toStdString();
}

QByteArray wholePNG() { return test::encodedPicture(QSize(8, 4), Qt::red); }

class Persistence : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data folder has the same path in every test, so whatever the previous one left there
        // must go first. The folder itself disappears too, which lets a test put a link in its
        // place.
        QDir(HistoryPersistence::folder()).removeRecursively();
        ASSERT_TRUE(captures.isValid());
    }

    // The content is a single "x", not a picture: a record that the index already lists comes back
    // without its file being decoded. Files that are not listed are held to more, as the recovery
    // tests below show.
    CaptureMedia capture(const QString& name, const QDateTime& date)
    {
        const QString path = captures.filePath(name);
        writeFile(path);
        return CaptureMedia(QUrl::fromLocalFile(path), date);
    }

    QStringList asideFiles() const
    {
        // The part after the dash varies, hence the pattern.
        return QDir(HistoryPersistence::folder()).entryList({"history.json.unreadable-*"}, QDir::Files | QDir::Hidden);
    }

    QTemporaryDir captures;
    // A fixed clock handed to load and pruneMedia makes ages exact and independent of when the
    // tests run.
    const QDateTime now = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
};

TEST_F(Persistence, FirstLoadMakesThePrivateFolderAndFindsNothing)
{
    // Loading creates the folder but writes no index when there is nothing to record.
    EXPECT_TRUE(HistoryPersistence::load(day, now).isEmpty());
    EXPECT_EQ(modeOf(HistoryPersistence::folder()), 0700u);
    EXPECT_FALSE(QFileInfo::exists(HistoryPersistence::indexPath()));
    HistoryPersistence::pruneMedia(day, now);
    // Pruning a folder that does not exist must not create it.
    EXPECT_FALSE(QFileInfo::exists(HistoryPersistence::mediaFolder()));
}

TEST_F(Persistence, SavedRecordsComeBackInOrderWithoutMissingFiles)
{
    // The name mixes a space, a non-ASCII sign and #, so it survives only if the path is encoded
    // and decoded correctly. The cloud number is 2^53 + 1, which a double would round.
    CaptureMedia full = capture("Clip №1 #2.mp4", now.addSecs(-10));
    full.appMetadata = AppMetadata{"Editor", "Café — notes", "org.editor", QUrl::fromLocalFile("/usr/bin/editor")};
    full.duration = "1:05";
    full.cloudURL = QUrl("https://share.example/v/1");
    full.cloudMediaID = 9007199254740993;
    const CaptureMedia gone = capture("gone.png", now.addSecs(-20));
    // A record that names a folder counts as present, unlike a FIFO, which is treated as gone
    // further down.
    const CaptureMedia folder(QUrl::fromLocalFile(captures.path()), now.addSecs(-30));
    // The odd 123 ms show that milliseconds survive being stored as a number of seconds.
    const CaptureMedia minimal = capture("minimal.png", now.addMSecs(-40123));

    HistoryPersistence::save({full, gone, folder, minimal});
    // Deleted after the save, so the record is in the index and it is load that has to drop it.
    ASSERT_TRUE(QFile::remove(gone.url.toLocalFile()));

    EXPECT_EQ(HistoryPersistence::load(day, now), (QList<CaptureMedia>{full, folder, minimal}));

    // The index still has four entries: load filtered the missing file out of its answer without
    // rewriting the file. Entry 3 is the minimal record, with its two required fields.
    const auto json = nlohmann::json::parse(readFile(HistoryPersistence::indexPath()).toStdString());
    ASSERT_EQ(json.size(), 4u);
    EXPECT_EQ(json[3].size(), 2u);
    EXPECT_TRUE(json[3].contains("url") && json[3].contains("creationDate"));
}

TEST_F(Persistence, AnEmptyListIsAnEmptyArrayAndUnstorableRecordsAreLeftOut)
{
    HistoryPersistence::save({});
    // An empty history is the text [], not an empty file; a file of zero bytes is treated as
    // unreadable and set aside.
    EXPECT_EQ(readFile(HistoryPersistence::indexPath()), "[]");

    const CaptureMedia good = capture("good.png", now);
    // The web address and the missing date are skipped while the good record is saved. Encoding
    // the same list directly would fail as a whole.
    HistoryPersistence::save({CaptureMedia(QUrl("https://example.com/a.png"), now), good, CaptureMedia(QUrl::fromLocalFile("/x.png"), {})});
    EXPECT_EQ(HistoryPersistence::load(std::nullopt, now), QList<CaptureMedia>{good});
}

TEST_F(Persistence, RetentionKeepsAnAgeEqualToTheInterval)
{
    struct Case {
        std::optional<double> retention;
        QStringList kept;
    };
    // The ages are -1, 0, 86400 and 86401 seconds, and twenty years.
    const QList<CaptureMedia> saved{capture("future.png", now.addSecs(1)), capture("now.png", now),
                                    capture("day.png", now.addSecs(-86400)), capture("dayAndSecond.png", now.addSecs(-86401)),
                                    capture("ancient.png", now.addYears(-20))};
    // An age equal to the limit is kept: with 86400 the capture of exactly one day stays and the
    // one a second older goes. Zero keeps what is no older than now, including a date in the
    // future, and no limit keeps everything.
    const Case cases[] = {
        {day, {"future.png", "now.png", "day.png"}},
        {0.0, {"future.png", "now.png"}},
        {std::nullopt, {"future.png", "now.png", "day.png", "dayAndSecond.png", "ancient.png"}},
    };
    for (const Case& c : cases) {
        // Saved afresh for each row, so no row depends on what the load before it did to the
        // index.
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

    // Loosened by hand: the next save must end with an owner-only file again, not inherit the mode
    // of the one it replaces.
    ASSERT_EQ(::chmod(QFile::encodeName(HistoryPersistence::indexPath()).constData(), 0644), 0);
    HistoryPersistence::save({capture("a.png", now)});
    EXPECT_EQ(modeOf(HistoryPersistence::indexPath()), 0600u);

    // Both folders and the index are opened up together, and then only load is called: the repair
    // must not wait for a save.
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
    // Four ways to fail: one bad record among good ones, a record that is not a local file, JSON
    // cut off in the middle, and an empty file.
    const QByteArray malformed[] = {
        R"([{"url":"file:///c/a.png","creationDate":1},{"url":"file:///c/b.png"}])",
        R"([{"url":"http://example.com/a.png","creationDate":1}])",
        "[{\"url\":",
        "",
    };
    for (const QByteArray& bytes : malformed) {
        SCOPED_TRACE(bytes.toStdString());
        // Starting from an empty folder each time keeps the count of files set aside at one per
        // row.
        QDir(HistoryPersistence::folder()).removeRecursively();
        QDir().mkpath(HistoryPersistence::folder());
        writeFile(HistoryPersistence::indexPath(), bytes);

        EXPECT_TRUE(HistoryPersistence::load(std::nullopt, now).isEmpty());
        // This save would overwrite the only copy of the old bytes, so they must already have been
        // moved aside, unchanged, for a person to look at.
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
    // The birth time comes from the file system, so the test reads it and passes a clock relative
    // to it.
    const QDateTime created = creationOf(media + "/a.png");

    // At an age of exactly 86400 s the file stays, without a limit it stays even after thirty
    // years, and one millisecond past the day it goes.
    HistoryPersistence::pruneMedia(day, created.addSecs(86400));
    EXPECT_TRUE(QFileInfo::exists(media + "/a.png"));
    HistoryPersistence::pruneMedia(std::nullopt, created.addYears(30));
    EXPECT_TRUE(QFileInfo::exists(media + "/a.png"));
    HistoryPersistence::pruneMedia(day, created.addSecs(86400).addMSecs(1));
    EXPECT_FALSE(QFileInfo::exists(media + "/a.png"));

    const QString outside = captures.filePath("keep/precious.png");
    writeFile(outside);
    writeFile(media + "/.hidden");
    // A hidden file, a nested folder, a link to a file and a link to a folder inside that nested
    // folder: all must go, but the links as links, leaving precious.png untouched.
    writeFile(media + "/folder/inner/deep.png");
    ASSERT_TRUE(QFile::link(outside, media + "/link-to-file"));
    ASSERT_TRUE(QFile::link(captures.filePath("keep"), media + "/folder/link-to-folder"));
    HistoryPersistence::pruneMedia(day, now.addYears(30));
    // Hidden and system entries are listed too, so a dangling link or a dot file left behind would
    // show up.
    EXPECT_TRUE(QDir(media).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(media));
    EXPECT_EQ(readFile(outside), "x");
}

TEST_F(Persistence, PruningNeverFollowsAMediaFolderThatIsALink)
{
    QDir().mkpath(HistoryPersistence::folder());
    writeFile(captures.filePath("elsewhere/old.png"));
    // Here the media folder itself is the link. Pruning must not delete through it, and securing
    // the folders must not change the mode of its target.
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
    // A capture in progress is an empty file holding the final name, plus a hidden partial file
    // beside it that is renamed over it at the end. A whole partial is enough to finish the
    // capture; half a one is not, and then both files go.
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
        // Earlier.png is in the index and the other file is not. Both are 120 s old while the
        // index is 100 s old, so the index already knew of that file and it must not come back,
        // yet it is not deleted either.
        const CaptureMedia earlier(QUrl::fromLocalFile(media + "/Earlier.png"), now);
        writeFile(media + "/Earlier.png", png);
        writeFile(media + "/Removed from the history.png", png);
        HistoryPersistence::save({earlier});
        backdate(media + "/Removed from the history.png", 120);
        backdate(media + "/Earlier.png", 120);
        // Stamped after the save, which would otherwise leave the index newer than every capture
        // below. At the usual 50 s a capture is newer than the index.
        backdate(HistoryPersistence::indexPath(), 100);
        for (const auto& [name, bytes] : c.mediaFiles) {
            writeFile(media + "/" + name, bytes);
            // At 150 s the capture is older than the index, just like the removed file, but its
            // waiting partial file shows that it was never finished, so it is still added.
            backdate(media + "/" + name, c.writtenSecondsAgo);
        }
        // A half-written index under its temporary name; the real index beside it is intact and
        // must be the one that is read.
        if (c.strayIndexWrite) {
            writeFile(HistoryPersistence::folder() + "/.history.json.partial-Zz9Yy8", "[{\"url\":");
            backdate(HistoryPersistence::folder() + "/.history.json.partial-Zz9Yy8", 40);
        }

        const QList<CaptureMedia> loaded = HistoryPersistence::load(std::nullopt, now);
        QStringList names;
        for (const CaptureMedia& item : loaded)
            names.append(QFileInfo(item.url.toLocalFile()).fileName());
        EXPECT_EQ(names, QStringList{"Earlier.png"} + c.indexed);
        // Equal lists, dates included: the second start finds the recovered records in the index
        // and does not have to recover them again.
        EXPECT_EQ(HistoryPersistence::load(std::nullopt, now), loaded) << "the recovered records were saved";
        // Hidden files are listed, so a leftover partial file would fail the comparison.
        const QStringList left = QDir(media).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left, (QStringList{"Earlier.png", "Removed from the history.png"} + c.indexed));
        EXPECT_EQ(QDir(HistoryPersistence::folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"history.json"});
        // Covers the rows in which an empty claimed name got its image from a whole partial file:
        // the bytes must now be under the final name.
        if (!c.indexed.isEmpty() && c.mediaFiles.size() > 1 && c.mediaFiles.front().second.isEmpty())
            EXPECT_EQ(readFile(media + "/Shot.png"), png);
    }
}

TEST_F(Persistence, ACaptureStillBeingWrittenIsNeverTakenForALeftover)
{
    const QString media = HistoryPersistence::mediaFolder();
    ASSERT_TRUE(HistoryPersistence::privateMediaFolder());
    // These descriptors stay open on purpose, because the mark of a writer at work goes with the
    // open file.
    std::vector<int> writing;
    for (const QString& name : {QStringLiteral("Claimed.png"), QStringLiteral(".Claimed.png.partial-a1B2c3")}) {
        // The first file is the empty claimed name, the second its partial file. The partial then
        // receives a whole PNG, so nothing but the mark keeps load from finishing the capture.
        writing.push_back(::open(QFile::encodeName(media + "/" + name).constData(), O_WRONLY | O_CREAT, 0600));
        ASSERT_TRUE(platform::markBeingWritten(writing.back()));
    }
    ::write(writing.back(), wholePNG().constData(), size_t(wholePNG().size()));
    HistoryPersistence::load(std::nullopt, now);
    EXPECT_EQ(QDir(media).entryList(QDir::Files | QDir::Hidden).size(), 2);
    // Closing releases the marks, just as the end of the writing process would.
    for (int fd : writing)
        ::close(fd);
    HistoryPersistence::load(std::nullopt, now);
    EXPECT_EQ(QDir(media).entryList(QDir::Files | QDir::Hidden), QStringList{"Claimed.png"}) << "completed once the writer is gone";
}

TEST_F(Persistence, ARecordNamingAFifoCountsAsGone)
{
    const CaptureMedia image = capture("a.png", now);
    const QString fifo = captures.filePath("b.png");
    // A FIFO has a name ending in .png but no stored content, and opening one to read would
    // normally wait for a writer. The record must therefore be dropped, not read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    HistoryPersistence::save({image, CaptureMedia(QUrl::fromLocalFile(fifo), now)});
    EXPECT_EQ(HistoryPersistence::load(std::nullopt, now), QList<CaptureMedia>{image});
}

// A data folder that is a link to another folder fails its check: nothing is written into it,
// read from it or removed from it, however old its files are.
TEST_F(Persistence, ALinkedDataFolderIsNeverWrittenNorPruned)
{
    // Stands for a folder elsewhere, laid out like ours with an index and a media file 400 days
    // old, so that following the link would have something to delete and something to overwrite.
    const QString target = captures.filePath("someone else");
    writeFile(target + "/media/old.png");
    writeFile(target + "/history.json", "[]");
    backdate(target + "/media/old.png", 400 * 86400);
    // Possible because SetUp removed the data folder, which frees its name for the link.
    ASSERT_TRUE(QFile::link(target, HistoryPersistence::folder()));

    HistoryPersistence::pruneMedia(day, QDateTime::currentDateTimeUtc());
    HistoryPersistence::save({capture("a.png", now)});
    EXPECT_TRUE(HistoryPersistence::load(std::nullopt, now).isEmpty());
    // No media folder is handed out either, so a caller has no path through the link to write a
    // capture to.
    EXPECT_FALSE(HistoryPersistence::privateMediaFolder());
    EXPECT_TRUE(QFileInfo::exists(target + "/media/old.png"));
    EXPECT_EQ(readFile(target + "/history.json"), "[]");
    EXPECT_NE(modeOf(target), 0700u);
    // The link has to be removed here: once the temporary folder is gone it points nowhere, and
    // removeRecursively in SetUp does nothing for a folder that does not exist.
    QFile::remove(HistoryPersistence::folder());
}

// Builds one MP4 box: a 4-byte big-endian size that includes the 8 header bytes, the 4-letter
// type, then the payload. With the default payload the size is 16; with an empty one it is 8.
QByteArray box(const char* type, const QByteArray& payload = QByteArray(8, 'x'))
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(quint32(8 + payload.size()), bytes.data());
    return bytes + QByteArray(type, 4) + payload;
}

// The top-level boxes of MP4 files as a finished writer leaves them, and as a kill cuts them short.
TEST(MediaRecovery, AVideoIsWholeOnlyWithItsIndexFramesAndEveryBoxComplete)
{
    const QByteArray start = box("ftyp") + box("moov");
    // A size field of 1 means that a 64-bit size follows the type: 0x18 is 24, made of 16 header
    // bytes and 8 of payload. The explicit length is needed because the literal contains zero
    // bytes.
    QByteArray large("\0\0\0\x01mdat\0\0\0\0\0\0\0\x18xxxxxxxx", 24);
    // A video is whole when its moov and at least one mdat with content are complete. A size of 0
    // runs to the end of the file and is accepted for mdat alone; a size of 4 is less than the
    // header, and 0xfffffff0 reaches past the end. A moof needs a complete mdat after it, while
    // the closing mfra may be missing.
    const struct {
        const char* file;
        QByteArray bytes;
        bool whole;
    } cases[] = {
        {"index at the end", box("ftyp") + box("mdat") + box("moov"), true},
        {"index first", start + box("mdat"), true},
        {"64-bit box size", start + large, true},
        {"last box to the end of the file", start + QByteArray("\0\0\0\0mdatxxxx", 12), true},
        {"fragments with their index", start + box("moof") + box("mdat") + box("mfra"), true},
        {"killed before the index", box("ftyp") + box("mdat"), false},
        {"killed in the middle of a box", start + box("mdat").chopped(3), false},
        {"killed after a whole fragment", start + box("moof") + box("mdat"), true},
        {"killed in a fragment", start + box("moof") + box("mdat").left(10), false},
        {"killed between a fragment and its samples", start + box("moof"), false},
        {"index and no frame", start, false},
        {"index and empty samples", start + box("mdat", {}), false},
        {"zero length outside the samples", start + QByteArray("\0\0\0\0free", 8) + QByteArray(8, '\0'), false},
        {"box shorter than its header", start + QByteArray("\0\0\0\x04mdat", 8), false},
        {"box larger than the file", start + QByteArray("\xff\xff\xff\xf0mdat", 8), false},
        {"64-bit size cut short", start + large.left(12), false},
        {"empty", {}, false},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("Recording.mp4"));
        // The same path is reused, so each row replaces the bytes of the one before.
        writeFile(path, c.bytes);
        EXPECT_EQ(MediaRecovery::isWholeVideo(path), c.whole) << c.file;
    }
}

// What a killed run left is put right through its claims, by what each claim says its file was
// for; every other file in the user's folder, however new, empty or cut short, stays as it is and
// out of the history. The records of earlier versions, which said nothing of a file's role, are
// read as those versions meant them.
TEST_F(Persistence, AStartSettlesWhatWeClaimedAndNeverTouchesTheUsersFiles)
{
    using Role = platform::FileClaims::Intent::Role;
    const QByteArray png = wholePNG();
    // Two boxes of 16 bytes, an index without frames; a fragment adds 32 more.
    const QByteArray start = box("ftyp") + box("moov");
    const QByteArray fragment = box("moof") + box("mdat");
    // 76 bytes: 32 of start, one whole fragment of 32, and 12 bytes of a second one, cut inside
    // its moof. Cutting it back to the last whole fragment leaves 64 bytes.
    const QByteArray cutShort = start + fragment + fragment.left(12);
    const QString saved = captures.filePath("Saved");
    const QString mixedScratch = "Pelmot-0A1B2C3D-0000-4000-8000-0000000000A1";
    const QString takenScratch = "Pelmot-0A1B2C3D-0000-4000-8000-0000000000A2";
    const QString gifScratch = "Pelmot-0A1B2C3D-0000-4000-8000-0000000000A3";
    const QString gifVideoScratch = "Pelmot-0A1B2C3D-0000-4000-8000-0000000000A4";
    const QString halfGIFScratch = "Pelmot-0A1B2C3D-0000-4000-8000-0000000000A5";
    const QString halfGIFVideoScratch = "Pelmot-0A1B2C3D-0000-4000-8000-0000000000A6";
    const QString exportScratch = "Pelmot-0A1B2C3D-0000-4000-8000-0000000000A7";
    const QString earlierScratch = "Pelmot-0A1B2C3D-0000-4000-8000-0000000000A8";
    const QString silentScratch = "Pelmot-0A1B2C3D-0000-4000-8000-0000000000A9";
    // Made by the real encoder, so the file is complete by its own rules. A failure returns an
    // empty array because an ASSERT cannot leave a lambda that returns a value; the check after it
    // stops the test.
    const QByteArray gif = [] {
        QTemporaryDir dir;
        auto encoder = GIFEncoder::create(dir.filePath("a.gif"));
        QImage frame(4, 4, QImage::Format_RGB32);
        frame.fill(Qt::blue);
        if (!encoder || !encoder->addFrame(frame, 0.1) || !encoder->finish())
            return QByteArray();
        return readFile(dir.filePath("a.gif"));
    }();
    ASSERT_FALSE(gif.isEmpty());
    const auto in = [&saved](const QString& name) { return saved + "/" + name; };
    // As the rows use it, an intent gives the file's role, then the name it was meant to get, then
    // a file it depends on: the video behind a GIF, the recording being moved, or the source of an
    // export. The unclaimed rows are the user's own files.
    const struct {
        QString name;
        QByteArray bytes;
        bool claimed;
        platform::FileClaims::Intent intent = {};
    } files[] = {
        // Captures, as far as a kill let them come.
        {"Shot.png", {}, true},
        {".Shot.png.partial-a1B2c3", png, true, {Role::replacement, in("Shot.png"), {}}},
        {"Half.png", {}, true},
        {".Half.png.partial-d4E5f6", png.left(png.size() / 2), true, {Role::replacement, in("Half.png"), {}}},
        {"Lone claim.png", {}, true},
        {"Recording.mp4", cutShort, true},
        {"No frame.mp4", start, true},
        {"Beyond repair.mp4", box("ftyp") + box("mdat").left(10), true},
        // Recordings with sound to be mixed, and GIFs with their videos, killed before they had
        // their names.
        {"." + mixedScratch + ".mp4", cutShort, true, {Role::scratch, in("Mixed.mp4"), {}}},
        {"." + takenScratch + ".mp4", cutShort, true, {Role::scratch, in("Their own cut.mp4"), {}}},
        {"." + silentScratch + ".mp4", start, true, {Role::scratch, in("Silent.mp4"), {}}},
        {"." + gifScratch + ".gif", gif, true, {Role::scratch, in("Animation.gif"), in("." + gifVideoScratch + ".mp4")}},
        {"." + gifVideoScratch + ".mp4", start + fragment, true, {Role::scratch, in("Animation.mp4"), {}}},
        {"." + halfGIFScratch + ".gif", gif.left(gif.size() - 1), true,
         {Role::scratch, in("Half.gif"), in("." + halfGIFVideoScratch + ".mp4")}},
        {"." + halfGIFVideoScratch + ".mp4", start + fragment, true, {Role::scratch, in("Half.mp4"), {}}},
        // A recording killed while it moved to another folder, its disk full: the copy goes, the
        // recording stays where it was.
        {"Moving.mp4", cutShort, true},
        {"Moving (2).mp4", start, true, {Role::file, {}, in("Moving.mp4")}},
        // Exports of a video of theirs, whole but not yet in place.
        {"." + exportScratch + ".mp4", start + fragment, true, {Role::scratch, in("Exported.mp4"), in("Their download.mp4")}},
        {"." + exportScratch + ".gif", gif, true, {Role::scratch, in("Exported.gif"), in("Their download.mp4")}},
        // Saves from the editor cut short at their rename: as a new picture, and over a picture
        // of theirs that they changed since.
        {".Saved as.png.partial-j1K2l3", png, true, {Role::replacement, in("Saved as.png"), {}}},
        {".Their picture.png.partial-m1N2o3", png, true, {Role::replacement, in("Their picture.png"), {}}},
        {"Their picture.png", png.left(png.size() - 1) + "x", false},
        // What an earlier version claimed: a capture, and a GIF's video, which had no name yet.
        {"Earlier.png", {}, true, {Role::unstated, {}, {}}},
        {".Earlier.png.partial-p4Q5r6", png, true, {Role::unstated, in("Earlier.png"), {}}},
        {"." + earlierScratch + ".mp4", cutShort, true, {Role::unstated, {}, {}}},
        // Theirs, named like ours.
        {"Their own claim.png", {}, false},
        {".Their own claim.png.partial-g7H8i9", png, false},
        {"Their own cut.mp4", cutShort, false},
        {"Their download.mp4", start + fragment + fragment, false},
    };
    // An empty but readable index, older than the files, so that everything listed later was
    // brought in by the recovery.
    HistoryPersistence::save({});
    backdate(HistoryPersistence::indexPath(), 100);
    for (const auto& file : files) {
        const QString path = saved + "/" + file.name;
        writeFile(path, file.bytes);
        if (file.claimed) {
            // The claim is recorded from an open file together with its path. The descriptor is
            // closed at once and never marked, so the file looks left behind by a program that has
            // ended.
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            ASSERT_FALSE(platform::FileClaims::record(fd, path, file.intent).isEmpty());
            ::close(fd);
        }
    }
    // The partial save is now a minute older than the picture it was meant to replace, so the
    // user's later change wins and the partial file is dropped.
    backdate(in(".Their picture.png.partial-m1N2o3"), 60);
    // A claimed name the user has since given to a file of their own.
    const QString replaced = saved + "/Replaced.png";
    // The path is claimed first and then given to a different file. That file is created while the
    // claimed one still exists, so the two cannot share an inode number, and the claim no longer
    // fits what the name holds.
    writeFile(replaced, {});
    const int fd = ::open(QFile::encodeName(replaced).constData(), O_RDONLY);
    ASSERT_FALSE(platform::FileClaims::record(fd, replaced).isEmpty());
    ::close(fd);
    writeFile(replaced + ".theirs", {});
    // QFile::rename does not overwrite an existing file, so the claimed one has to go first.
    QFile::remove(replaced);
    ASSERT_TRUE(QFile::rename(replaced + ".theirs", replaced));

    QStringList repaired;
    QStringList told;
    // The first callback is asked to repair a video and answers that it could not; the second
    // receives what the user would be told. Both record their calls for the checks below.
    const HistoryPersistence::RecoveryHelp help{
        [&](const QString& path) {
            repaired.append(QFileInfo(path).fileName());
            return false;
        },
        [&](MediaRecovery::Outcome outcome, const QString& message) {
            told.append((outcome == MediaRecovery::Outcome::kept ? "kept: " : "removed: ") + message);
        }};
    QStringList listed;
    // Drops the folder and the slash after it, leaving the bare name.
    for (const CaptureMedia& item : HistoryPersistence::load(std::nullopt, now, help))
        listed.append(item.url.toLocalFile().mid(saved.size() + 1));
    // Sorted so that the order in which claims are settled does not matter.
    listed.sort();
    told.sort();

    // Animation.gif is whole and makes its video unnecessary, while Half.gif lacks its last byte,
    // so the video is kept as Half.mp4. Mixed.mp4 gets the name it was meant for, but Their own
    // cut.mp4 is taken by the user's file, so that recording becomes number 2. An earlier
    // version's scratch file had no name planned and merely loses its leading dot.
    EXPECT_EQ(listed, (QStringList{"Animation.gif", "Earlier.png", "Half.mp4", "Mixed.mp4", "Moving.mp4",
                                   earlierScratch + ".mp4", "Recording.mp4", "Saved as.png", "Shot.png",
                                   "Their own cut (2).mp4"}))
        << listed.join(u'\n').toStdString();
    // A video with an index can be cut back without help. This one has none, so it goes to the
    // callback, and after the refusal it stays on disk unlisted and without a message.
    EXPECT_EQ(repaired, QStringList{"Beyond repair.mp4"});
    EXPECT_EQ(told, (QStringList{"kept: The recording “Mixed.mp4” was cut short; what could be read of it is kept.",
                                 "kept: The recording “Moving.mp4” was cut short; what could be read of it is kept.",
                                 "kept: The recording “" + earlierScratch + ".mp4” was cut short; what could be read of it is kept.",
                                 "kept: The recording “Recording.mp4” was cut short; what could be read of it is kept.",
                                 "kept: The recording “Their own cut (2).mp4” was cut short; what could be read of it is kept.",
                                 "removed: The recording “No frame.mp4” held no frame and was removed.",
                                 "removed: The recording “Silent.mp4” held no frame and was removed."}))
        << told.join(u'\n').toStdString();
    EXPECT_EQ(readFile(saved + "/Animation.gif"), gif);
    for (const char* name : {"Shot.png", "Saved as.png", "Earlier.png"})
        EXPECT_EQ(readFile(saved + "/" + name), png) << name;
    // The 76 bytes became 64: the 12 bytes of the unfinished fragment are gone.
    EXPECT_EQ(readFile(saved + "/Recording.mp4"), start + fragment) << "cut back in place to its whole fragment";
    EXPECT_EQ(readFile(saved + "/Half.mp4"), start + fragment);
    EXPECT_EQ(readFile(saved + "/Beyond repair.mp4"), box("ftyp") + box("mdat").left(10)) << "kept as it was";
    // The user's own files, even the empty one and the video cut short, must have exactly the
    // bytes they were written with.
    for (const auto& file : files)
        if (file.name.contains("Their ") && !file.claimed) {
            EXPECT_EQ(readFile(saved + "/" + file.name), file.bytes) << file.name.toStdString();
        }
    // The full listing also proves the removals: the exports, the half picture, the lone claim,
    // the unfinished copy of the moved recording and the recordings without frames are gone.
    // Replaced.png stays because it is no longer the file that was claimed.
    EXPECT_EQ(QDir(saved).entryList(QDir::Files | QDir::Hidden),
              (QStringList{".Their own claim.png.partial-g7H8i9", "Animation.gif", "Beyond repair.mp4", "Earlier.png",
                           "Half.mp4", "Mixed.mp4", "Moving.mp4", earlierScratch + ".mp4", "Recording.mp4", "Replaced.png",
                           "Saved as.png", "Shot.png", "Their download.mp4", "Their own claim.png",
                           "Their own cut (2).mp4", "Their own cut.mp4", "Their picture.png"}))
        << QDir(saved).entryList(QDir::Files | QDir::Hidden).join(u'\n').toStdString();
    EXPECT_TRUE(platform::FileClaims::left().isEmpty()) << "every claim is settled once";
}

// A record of a claim is acted on only when this user wrote it and nobody else could have: one of
// another user's, or one others could have written or replaced, may name any file of the user's.
TEST_F(Persistence, OnlyClaimsNobodyElseCouldHaveWrittenAreActedOn)
{
    const QByteArray start = box("ftyp") + box("moov");
    const QByteArray fragment = box("moof") + box("mdat");
    const QString saved = captures.filePath("Saved");
    const QString claims = HistoryPersistence::folder() + "/claims";
    // Returns a function that sets this mode on whatever path it is given. The mode is captured by
    // value because the function outlives the call that made it.
    const auto chmodded = [](mode_t mode) {
        return [mode](const QString& path) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0); };
    };
    // An empty function means that the row leaves that part alone. The first row changes nothing
    // and shows that the claims would otherwise be acted on, so the refusals below it are due to
    // the change.
    const struct {
        const char* what;
        std::function<void(const QString& record)> loosenRecord;
        std::function<void(const QString& folder)> loosenFolder;
        bool actedOn;
    } cases[] = {
        {"records of ours", {}, {}, true},
        {"records of another user's", [](const QString& record) {
             ASSERT_EQ(::chown(QFile::encodeName(record).constData(), 12345, 12345), 0) << "the tests run as root";
         }, {}, false},
        {"records the group may write", chmodded(0620), {}, false},
        {"records others may read", chmodded(0604), {}, false},
        {"records in a claims folder open to everyone", {}, chmodded(0777), false},
        // A later version's record may say what this one cannot read rightly.
        {"records of a role this version does not know", [](const QString& record) {
             // Rewritten in place, so owner and mode stay as they were and the unknown role is the
             // only difference.
             auto json = nlohmann::json::parse(readFile(record).toStdString());
             json["role"] = "later";
             writeFile(record, QByteArray::fromStdString(json.dump()));
         }, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(HistoryPersistence::folder()).removeRecursively();
        QDir(saved).removeRecursively();
        // Acting on a claim shows in both files: the empty picture is deleted and the video is cut
        // from 76 to 64 bytes. If either happens in a row that must be refused, a doubtful record
        // has changed a user's file.
        for (const auto& [name, bytes] : {std::pair("Empty.png", QByteArray()), std::pair("Cut.mp4", start + fragment + fragment.left(12))}) {
            writeFile(saved + "/" + name, bytes);
            const int fd = ::open(QFile::encodeName(saved + "/" + name).constData(), O_RDONLY);
            ASSERT_FALSE(platform::FileClaims::record(fd, saved + "/" + name).isEmpty());
            ::close(fd);
        }
        // Changed after recording, so the records were written in the normal way and spoiled
        // later.
        for (const QString& record : QDir(claims).entryList(QDir::Files))
            if (c.loosenRecord)
                c.loosenRecord(claims + "/" + record);
        if (c.loosenFolder)
            c.loosenFolder(claims);

        HistoryPersistence::load(std::nullopt, now);
        EXPECT_EQ(QFileInfo::exists(saved + "/Empty.png"), !c.actedOn);
        EXPECT_EQ(readFile(saved + "/Cut.mp4"), c.actedOn ? start + fragment : start + fragment + fragment.left(12));
        // The folder is put back to owner-only, and refused records are thrown away as well. A
        // record kept in a repaired folder would look like one of ours at the next start.
        EXPECT_EQ(modeOf(claims), 0700u);
        EXPECT_TRUE(QDir(claims).entryList(QDir::Files).isEmpty()) << "no record is kept to be trusted later";
    }
}

// An index that cannot be read says nothing of what it held: every capture of the private media
// folder comes back, however old.
TEST_F(Persistence, AnUnreadableIndexBringsBackEveryCaptureOfTheMediaFolder)
{
    const QString media = HistoryPersistence::mediaFolder();
    ASSERT_TRUE(HistoryPersistence::privateMediaFolder());
    QList<CaptureMedia> indexed;
    // Already in the order in which load is expected to return them, so the list doubles as the
    // expected result.
    QStringList names{"A.png", "B.png", "C.png", "D.mp4"};
    for (const QString& name : names) {
        writeFile(media + "/" + name, name.endsWith(".mp4") ? box("ftyp") + box("moov") + box("mdat") : wholePNG());
        // An hour older than the index. Next to a readable index, that age would mark an unlisted
        // file as removed from the history; here the index cannot say so.
        backdate(media + "/" + name, 3600);
        indexed.append(CaptureMedia(QUrl::fromLocalFile(media + "/" + name), now));
    }
    HistoryPersistence::save(indexed);
    // Cuts off the end of the array, so the file no longer parses and none of its four records can
    // be used.
    writeFile(HistoryPersistence::indexPath(), readFile(HistoryPersistence::indexPath()).chopped(20));

    QStringList listed;
    for (const CaptureMedia& item : HistoryPersistence::load(std::nullopt, now))
        listed.append(QFileInfo(item.url.toLocalFile()).fileName());
    EXPECT_EQ(listed, names);
    EXPECT_EQ(asideFiles().size(), 1);
}

// Only what can be shown comes back: a kill, a full disk or a stray file can leave names that
// promise a picture or a video and hold none.
TEST_F(Persistence, OnlyCapturesThatCanBeReadAreAddedBack)
{
    const QString media = HistoryPersistence::mediaFolder();
    ASSERT_TRUE(HistoryPersistence::privateMediaFolder());
    const QByteArray png = wholePNG();
    // The content decides, not the name: PNG bytes called .jpg are accepted, while three bytes of
    // a JPEG header, a video without its index and plain text under a video name are not.
    const QList<std::pair<QString, QByteArray>> files{
        {"Picture.png", png},
        {"Named wrongly.jpg", png},
        {"Garbage.png", "not a picture at all"},
        {"Header only.jpg", "\xff\xd8\xff"},
        {"Video.mp4", box("ftyp") + box("moov") + box("mdat")},
        {"No index.mp4", box("ftyp") + box("mdat")},
        {"Text.mov", "hello"},
    };
    for (const auto& [name, bytes] : files)
        writeFile(media + "/" + name, bytes);

    QStringList listed;
    for (const CaptureMedia& item : HistoryPersistence::load(std::nullopt, now))
        listed.append(QFileInfo(item.url.toLocalFile()).fileName());
    EXPECT_EQ(listed, (QStringList{"Named wrongly.jpg", "Picture.png", "Video.mp4"}));
    // All seven files are still there; the four that cannot be shown are only left out of the
    // list.
    EXPECT_EQ(QDir(media).entryList(QDir::Files).size(), files.size()) << "nothing is deleted for being unreadable";
}

// A writer at work holds its mark: neither its scratch file nor its recording is taken for a
// leftover while it lives.
TEST_F(Persistence, ARecordingStillBeingWrittenIsLeftAlone)
{
    const QString media = HistoryPersistence::mediaFolder();
    ASSERT_TRUE(HistoryPersistence::privateMediaFolder());
    std::vector<int> writing;
    // A recording under its final name and a hidden scratch file, both without an index, which
    // would normally send a leftover to the repair callback.
    for (const QString& name : {QStringLiteral("Recording.mp4"), QStringLiteral(".Pelmot-0A1B2C3D-0000-4000-8000-00000000CAFE.mp4")}) {
        writeFile(media + "/" + name, box("ftyp") + box("mdat"));
        // Opened for reading only: the mark belongs to the open file and does not depend on write
        // access.
        writing.push_back(::open(QFile::encodeName(media + "/" + name).constData(), O_RDONLY));
        ASSERT_TRUE(platform::markBeingWritten(writing.back()));
    }
    // Counts the calls, since a repair started on a file that is still growing could damage it.
    // The message callback is left unset.
    int repairs = 0;
    const HistoryPersistence::RecoveryHelp help{[&](const QString&) {
        ++repairs;
        return false;
    }};
    EXPECT_TRUE(HistoryPersistence::load(std::nullopt, now, help).isEmpty());
    EXPECT_EQ(repairs, 0);
    EXPECT_EQ(QDir(media).entryList(QDir::Files | QDir::Hidden).size(), 2);
    // Closed only after the checks, because the marks must hold throughout the load.
    for (int fd : writing)
        ::close(fd);
}

} // namespace
