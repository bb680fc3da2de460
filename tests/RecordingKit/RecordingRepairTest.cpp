// ctest-labels: media
#include "CaptureHistory/MediaRecovery.h"
#include "Platform/FileClaims.h"
#include "RecordingKit/RecordingRepair.h"
#include "support/MediaProbe.h"
#include "support/ToneReading.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmot {
namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Three seconds with a key frame every half second and two sound tracks, written in fragments as
// the recorder writes them, then cut `cut` bytes before its end as a kill leaves it.
QString killedRecording(const QTemporaryDir& dir, const QString& name, qsizetype cut)
{
    const QString path = dir.filePath(name);
    const bool made = test::makeMedia(
        {"-f", "lavfi", "-i", "testsrc=size=160x90:rate=30:duration=3", "-f", "lavfi", "-i",
         "sine=frequency=440:duration=3", "-f", "lavfi", "-i", "sine=frequency=660:duration=3", "-map", "0", "-map",
         "1", "-map", "2", "-c:v", "libx264", "-g", "15", "-c:a", "aac", "-movflags", "frag_keyframe+empty_moov", path});
    if (!made)
        return {};
    const QByteArray whole = readFile(path);
    writeFile(path, whole.left(whole.size() - cut));
    return path;
}

TEST(RecordingRepair, AKilledRecordingKeepsEveryWholeFragmentWithAllItsTracks)
{
    QTemporaryDir dir;
    // 120 bytes take the fragment index and part of the last fragment's data; 2000 end the file
    // inside an earlier fragment.
    for (const qsizetype cut : {qsizetype(120), qsizetype(2000)}) {
        SCOPED_TRACE(cut);
        const QString path = killedRecording(dir, QStringLiteral("Recording %1.mp4").arg(cut), cut);
        ASSERT_FALSE(path.isEmpty());
        ASSERT_FALSE(MediaRecovery::isWholeVideo(path));
        // Recordings are private to their owner, repaired ones too.
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));

        ASSERT_TRUE(repairRecording(path));
        EXPECT_TRUE(MediaRecovery::isWholeVideo(path));
        EXPECT_EQ(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        const auto probed = test::probeMedia(path);
        ASSERT_TRUE(probed);
        EXPECT_EQ(probed->count("video"), 1);
        EXPECT_EQ(probed->count("audio"), 2);
        EXPECT_GT(probed->duration, 1.0);
        EXPECT_LT(probed->duration, 3.1);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no scratch file stays";
}

// A recording of two sounds is written beside its place and has them mixed into one track there at
// its stop. Killed before that, it comes back at the next start as its stop would have made it,
// both sounds in one track, under the name it was given; where the mix fails, with its two tracks.
TEST(RecordingRepair, AKilledRecordingOfTwoSoundsComesBackWithThemMixedAsItsStopWouldHaveIt)
{
    using Intent = platform::FileClaims::Intent;
    const struct {
        const char* name;
        MediaRecovery::SoundMix mix;
        int tracks;
    } cases[] = {
        {"mixed", mixRecordingSound, 1},
        {"the mix fails", [](const QString&, const QString&, int) { return false; }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString scratch = killedRecording(
            dir, QStringLiteral(".Pelmot-%1.mp4").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()), 120);
        ASSERT_FALSE(scratch.isEmpty());
        const QString recording = dir.filePath(QStringLiteral("Recording.mp4"));
        const int fd = ::open(QFile::encodeName(scratch).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const QString claim = platform::FileClaims::record(fd, scratch, Intent{Intent::Role::scratch, recording, {}, 2});
        ::close(fd);
        ASSERT_FALSE(claim.isEmpty());

        QStringList told;
        const QStringList settled = MediaRecovery::finishClaimedFiles(
            repairRecording, [&](MediaRecovery::Outcome, const QString& message) { told.append(message); }, c.mix);
        ASSERT_EQ(settled, QStringList{recording});
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Recording.mp4")});
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.front().contains(QStringLiteral("Recording.mp4"))) << told.front().toStdString();
        EXPECT_TRUE(MediaRecovery::isWholeVideo(recording));
        const auto probed = test::probeMedia(recording);
        ASSERT_TRUE(probed);
        EXPECT_EQ(probed->count("video"), 1);
        ASSERT_EQ(probed->count("audio"), c.tracks);
        EXPECT_GT(probed->duration, 1.0);
        const std::vector<float> first = test::audioSamples(recording, 0, 0.5, 1.0);
        // Each sine is an eighth of full scale.
        EXPECT_GT(test::toneAmplitude(first, 440), 0.1);
        EXPECT_EQ(test::toneAmplitude(first, 660) > 0.1, c.tracks == 1) << "the second sound in the first track";
    }
}

ino_t inodeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// A write that failed on a full disk leaves its last fragment cut: the file is cut back where it
// is, with no room needed for a copy, and plays. With its first fragment cut nothing is kept.
TEST(RecordingRepair, AFailedWriteIsCutBackInPlaceToItsLastWholeFragment)
{
    QTemporaryDir dir;
    const QString path = killedRecording(dir, QStringLiteral("Full disk.mp4"), 2000);
    ASSERT_FALSE(path.isEmpty());
    const QByteArray cut = readFile(path);
    const ino_t inode = inodeOf(path);

    ASSERT_TRUE(keepPlayablePart(path));
    const QByteArray kept = readFile(path);
    EXPECT_LT(kept.size(), cut.size());
    EXPECT_TRUE(cut.startsWith(kept));
    EXPECT_EQ(inodeOf(path), inode);
    EXPECT_TRUE(MediaRecovery::isWholeVideo(path));
    const auto probed = test::probeMedia(path);
    ASSERT_TRUE(probed);
    EXPECT_EQ(probed->count("video"), 1);
    EXPECT_EQ(probed->count("audio"), 2);
    EXPECT_GT(test::videoFrames(path).size(), 30u) << "the decoder reads a second and more";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "nothing was copied";

    const QString first = killedRecording(dir, QStringLiteral("First fragment.mp4"), 0);
    ASSERT_FALSE(first.isEmpty());
    const QByteArray whole = readFile(first);
    const QByteArray firstCut = whole.left(whole.indexOf("moof") + 200);
    writeFile(first, firstCut);
    EXPECT_FALSE(keepPlayablePart(first));
    EXPECT_EQ(readFile(first), firstCut);
}

TEST(RecordingRepair, AFileWithNothingReadableStaysAsItWas)
{
    QTemporaryDir dir;
    const QString headerOnly = killedRecording(dir, QStringLiteral("Header only.mp4"), 0);
    ASSERT_FALSE(headerOnly.isEmpty());
    writeFile(headerOnly, readFile(headerOnly).left(40));
    const QString garbage = dir.filePath(QStringLiteral("Garbage.mp4"));
    writeFile(garbage, QByteArray(4096, '\x17'));
    for (const QString& path : {headerOnly, garbage}) {
        const QByteArray before = readFile(path);
        EXPECT_FALSE(repairRecording(path)) << path.toStdString();
        EXPECT_EQ(readFile(path), before);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no scratch file stays";
}

} // namespace
} // namespace pelmot
