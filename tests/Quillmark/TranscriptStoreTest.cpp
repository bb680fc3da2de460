// ctest-labels: unit
// The store with a scripted transcription in place of the recogniser, on real files.
#include "Quillmark/Recording/TranscriptStore.h"
#include "support/TestEnvironment.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>

namespace pelmot {
namespace {

// Runs TranscriptStore on real recordings and a real cache folder, with a slow scripted
// transcription that can be stopped or made to fail. `calls` counts how often it really ran, which
// tells a cached or shared result from a new one. Requests are started as tasks, so a test can
// look at the store or cancel before it waits for them. The folder, the counter and the flag are
// declared before the store, whose initialiser uses them.
class TranscriptStoreTest : public ::testing::Test {
protected:
    std::atomic<int> calls = 0;
    std::atomic<bool> failNext = false;
    QString folder = test::isolatedPath(QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name())
                                        + QStringLiteral("/Transcripts"));

    TranscriptStore store{folder, [this](const QString& path, const std::optional<QString>& language,
                                         std::stop_token stop) -> std::expected<Transcript, RecordingError> {
                              ++calls;
                              // Fifteen steps of 10 ms make a run last at least about 150 ms, long
                              // enough for a second request or a cancel to meet it running. The
                              // stop token is looked at between steps, so a cancelled run ends
                              // early.
                              for (int waited = 0; waited < 150 && !stop.stop_requested(); waited += 10)
                                  QThread::msleep(10);
                              if (stop.stop_requested())
                                  return std::unexpected(RecordingError(QStringLiteral("stopped")));
                              // The flag is read and cleared in one step, so it fails a single
                              // run. A stopped run has returned before this and leaves the flag
                              // set.
                              if (failNext.exchange(false))
                                  return std::unexpected(RecordingError(QStringLiteral("no sound here")));
                              // The file name serves as the text, so transcripts of differently
                              // named recordings differ.
                              return Transcript(language.value_or(QStringLiteral("en")),
                                                {{0, 1, QFileInfo(path).fileName()}});
                          }};

    static QUrl recording(const QString& name, const QByteArray& bytes = "movie")
    {
        const QString path = test::isolatedPath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // Truncating lets a second call with the same name replace the recording by one of another
        // size.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return QUrl::fromLocalFile(path);
    }

    QStringList cacheFiles() const { return QDir(folder).entryList(QDir::Files); }
};

TEST_F(TranscriptStoreTest, ConcurrentRequestsShareOneTranscriptionAndOneCacheFile)
{
    const QUrl url = recording(QStringLiteral("Demo.mp4"));
    auto first = store.transcript(url, QStringLiteral("en"));
    // Asks for another language while the first run is still going. It joins that run instead of
    // starting its own, so both get the "en" transcript and `calls` stays at 1.
    auto second = store.transcript(url, QStringLiteral("uk"));
    EXPECT_TRUE(store.isTranscribing(url));
    const auto a = QCoro::waitFor(std::move(first));
    const auto b = QCoro::waitFor(std::move(second));
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->language, "en");
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(store.isTranscribing(url));
    ASSERT_EQ(cacheFiles().size(), 1);
    EXPECT_EQ(store.cached(url), a);

    // Cached: another language gets the same transcript without transcribing again.
    EXPECT_EQ(QCoro::waitFor(store.transcript(url, QStringLiteral("uk"))), a);
    EXPECT_EQ(calls, 1);

    // The mask drops the file type and leaves the permission bits: only the owner may enter the
    // folder or read a transcript.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(folder + u'/' + cacheFiles().front()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(TranscriptStoreTest, QuittingCancelsRunningTranscriptions)
{
    const QUrl url = recording(QStringLiteral("Long.mp4"));
    auto running = store.transcript(url, std::nullopt);
    // Must come before the wait: the scripted run sees the stop between two of its steps and
    // returns its "stopped" error. The caller gets no transcript, the error is remembered and no
    // cache file is written.
    store.cancelAll();
    EXPECT_EQ(QCoro::waitFor(std::move(running)), std::nullopt);
    EXPECT_EQ(store.failure(url), QStringLiteral("stopped"));
    EXPECT_TRUE(cacheFiles().isEmpty());
}

TEST_F(TranscriptStoreTest, FailureIsRememberedUntilASuccess)
{
    const QUrl url = recording(QStringLiteral("Fails.mp4"));
    failNext = true;
    EXPECT_FALSE(QCoro::waitFor(store.transcript(url, std::nullopt)));
    EXPECT_EQ(store.failure(url), "no sound here");
    EXPECT_TRUE(cacheFiles().isEmpty());

    // A remembered failure does not block another try: the transcription runs a second time, and
    // its success clears the error.
    EXPECT_TRUE(QCoro::waitFor(store.transcript(url, std::nullopt)));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(store.failure(url));
}

TEST_F(TranscriptStoreTest, MissingFilesAndBrokenCacheFiles)
{
    // This file is never created. The request ends without a transcript, but it neither reaches
    // the transcription nor leaves a failure behind.
    const QUrl gone = QUrl::fromLocalFile(test::isolatedPath(QStringLiteral("gone.mp4")));
    EXPECT_FALSE(QCoro::waitFor(store.transcript(gone, std::nullopt)));
    EXPECT_FALSE(store.isTranscribing(gone));
    EXPECT_FALSE(store.failure(gone));
    EXPECT_EQ(calls, 0);

    const QUrl url = recording(QStringLiteral("Broken.mp4"));
    // The store has written nothing yet, so the test creates the folder itself before planting a
    // file under the name the store will look for.
    QDir().mkpath(folder);
    QFile broken(store.cacheFile(*TranscriptStore::key(url)));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{\"language\":");
    // Closing flushes the cut-off JSON to disk before the store reads it. The store treats it as
    // no transcript, transcribes again and can then read its cache.
    broken.close();
    EXPECT_FALSE(store.cached(url));
    EXPECT_TRUE(QCoro::waitFor(store.transcript(url, std::nullopt)));
    EXPECT_TRUE(store.cached(url));
}

TEST_F(TranscriptStoreTest, KeysFollowNameAndSizeNotFolder)
{
    const QUrl here = recording(QStringLiteral("a/Same.mp4"));
    const QUrl there = recording(QStringLiteral("b/Same.mp4"));
    // The number is the size in bytes: "movie" has 5.
    EXPECT_EQ(TranscriptStore::key(here), QStringLiteral("Same.mp4-5"));
    EXPECT_EQ(TranscriptStore::key(there), TranscriptStore::key(here)) << "a moved recording keeps its transcript";

    const auto before = TranscriptStore::key(here);
    // The new content has 14 bytes instead of 5, so the same path now gives another key and the
    // old transcript no longer applies.
    recording(QStringLiteral("a/Same.mp4"), "a longer movie");
    EXPECT_NE(TranscriptStore::key(here), before);

    // A name at the file system's limit still leaves room for the size and suffix.
    const QUrl longName = recording(QString(240, u'ж').left(120) + QStringLiteral(".mp4"));
    // The name is 120 letters of two bytes each plus four for ".mp4", 244 bytes in UTF-8. That
    // leaves 11 of the 255 for whatever the cache adds.
    EXPECT_TRUE(QCoro::waitFor(store.transcript(longName, std::nullopt)));
    EXPECT_TRUE(store.cached(longName));
    for (const QString& name : cacheFiles())
        EXPECT_LE(QFile::encodeName(name).size(), 255);
}

TEST_F(TranscriptStoreTest, AnUnwritableFolderStillYieldsTranscripts)
{
    QDir().mkpath(QFileInfo(folder).absolutePath());
    // A plain file where the folder belongs keeps the store from creating it, and this works for
    // root too, unlike permission bits.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QUrl url = recording(QStringLiteral("Nowhere.mp4"));
    EXPECT_TRUE(QCoro::waitFor(store.transcript(url, std::nullopt)));
    EXPECT_TRUE(QCoro::waitFor(store.transcript(url, std::nullopt)));
    // Nothing could be cached, so the second request had to transcribe again, yet both callers got
    // their transcript.
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace pelmot
