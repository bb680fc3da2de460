// ctest-labels: media
// Upload preparation on files ffmpeg makes at test time: when a file is made, what it holds, and
// that every folder made is removed again.
#include "RecordingKit/VideoCompressor.h"
#include "support/MediaProbe.h"
#include "support/EnglishTexts.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace pelmot {
namespace {

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Preparation folders land in a temporary folder of this test's own.
        QDir().mkpath(temporaryFolder());
        qputenv("TMPDIR", QFile::encodeName(temporaryFolder()));
    }
    static QString temporaryFolder() { return test::isolatedRoot() + QStringLiteral("/tmp"); }
};
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new Environment);

QStringList uploadFolders()
{
    return QDir(Environment::temporaryFolder()).entryList({QStringLiteral("Pelmot-upload-*")}, QDir::Dirs);
}

// A 1-second clip with `tracks` sound tracks; `busy` makes pictures that cost many bits.
QString makeClip(const QString& name, int tracks, bool busy)
{
    QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          busy ? QStringLiteral("testsrc2=size=640x360:rate=30:duration=1,noise=alls=80:allf=t")
                               : QStringLiteral("color=c=gray:size=64x36:rate=5:duration=1")};
    for (int i = 0; i < tracks; ++i)
        arguments += {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=%1:duration=1").arg(300 + 200 * i)};
    arguments += {QStringLiteral("-map"), QStringLiteral("0:v")};
    for (int i = 0; i < tracks; ++i)
        arguments += {QStringLiteral("-map"), QStringLiteral("%1:a").arg(i + 1)};
    arguments += {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    if (busy)
        arguments += {QStringLiteral("-b:v"), QStringLiteral("20M")};
    else
        arguments += {QStringLiteral("-crf"), QStringLiteral("51"), QStringLiteral("-b:a"), QStringLiteral("16k")};
    const QString file = test::isolatedPath(name);
    arguments += file;
    EXPECT_TRUE(test::makeMedia(arguments)) << name.toStdString();
    return file;
}

TEST(VideoCompressorTest, TheDecisionTable)
{
    const QString oneTrack = makeClip(QStringLiteral("one.mov"), 1, true);
    const QString twoTracks = makeClip(QStringLiteral("two.mp4"), 2, false);
    const QString tinyOneTrack = makeClip(QStringLiteral("tiny.mp4"), 1, false);

    // Nothing to do: send the source.
    auto answer = VideoCompressor::prepareForUpload(oneTrack, false, ExportResolution::original, ExportQuality::medium);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    EXPECT_TRUE(uploadFolders().isEmpty());

    // Two tracks are mixed into one stereo track; the pictures are copied.
    answer = VideoCompressor::prepareForUpload(twoTracks, false, ExportResolution::original, ExportQuality::medium);
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(test::videoPacketHashes(**answer), test::videoPacketHashes(twoTracks));
    auto probed = test::probeMedia(**answer);
    ASSERT_TRUE(probed);
    ASSERT_EQ(probed->count(QStringLiteral("audio")), 1);
    EXPECT_EQ(probed->streams[1].channels, 2);
    VideoCompressor::discard(**answer);

    // Compressing a costly picture at 360 lines answers the smaller file, named after the source.
    std::vector<double> progress;
    answer = VideoCompressor::prepareForUpload(oneTrack, true, ExportResolution::p480, ExportQuality::low,
                                               [&](double value) { progress.push_back(value); });
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(QFileInfo(**answer).fileName(), QStringLiteral("one.mp4"));
    EXPECT_TRUE(QFileInfo(**answer).absolutePath().startsWith(Environment::temporaryFolder() + "/Pelmot-upload-"));
    EXPECT_LT(QFileInfo(**answer).size(), QFileInfo(oneTrack).size());
    EXPECT_EQ(progress.back(), 1.0);
    const QString folder = QFileInfo(**answer).absolutePath();
    VideoCompressor::discard(**answer);
    EXPECT_FALSE(QFileInfo::exists(folder));
    VideoCompressor::discard(**answer); // again: nothing to do, nothing reported

    // A source already smaller than its re-encoding is sent as it is, and the folder goes.
    answer = VideoCompressor::prepareForUpload(tinyOneTrack, true, ExportResolution::original, ExportQuality::high);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    EXPECT_TRUE(uploadFolders().isEmpty());

    // With two tracks the file is answered even when larger.
    answer = VideoCompressor::prepareForUpload(twoTracks, true, ExportResolution::original, ExportQuality::high);
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(test::probeMedia(**answer)->count(QStringLiteral("audio")), 1);
    VideoCompressor::discard(**answer);
    EXPECT_TRUE(uploadFolders().isEmpty());
}

TEST(VideoCompressorTest, FailuresAndStrangersLeaveNoFolderAndTouchNothingElse)
{
    // Two sound tracks and no picture: the transcoder refuses it.
    const QString sound = test::isolatedRoot() + QStringLiteral("/voices.m4a");
    ASSERT_TRUE(test::makeMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=duration=1"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                 QStringLiteral("-i"), QStringLiteral("sine=frequency=700:duration=1"),
                                 QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"),
                                 sound}));
    const auto failed = VideoCompressor::prepareForUpload(sound, false, ExportResolution::original, ExportQuality::medium);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, QStringLiteral("voices.m4a has no video."));
    EXPECT_TRUE(uploadFolders().isEmpty());

    // Handed a file it never made, discard removes nothing.
    const QString stranger = test::isolatedRoot() + QStringLiteral("/mine/keep.txt");
    QDir().mkpath(QFileInfo(stranger).absolutePath());
    QFile(stranger).open(QIODevice::WriteOnly);
    VideoCompressor::discard(stranger);
    EXPECT_TRUE(QFile::exists(stranger));
}

TEST(VideoCompressorTest, VideoChoiceFollowsTheDisplayedSize)
{
    using VideoTranscoder::Reencode;
    using Codec = RecordingOptions::Codec;
    EXPECT_EQ(VideoCompressor::videoFor(QSizeF(2880, 1800), ExportResolution::p720, ExportQuality::medium),
              VideoTranscoder::Video(Reencode{Codec::h264, 1152, 720, 0.08}));
    EXPECT_EQ(VideoCompressor::videoFor(QSizeF(5120, 2880), ExportResolution::original, ExportQuality::high),
              VideoTranscoder::Video(Reencode{Codec::hevc, 5120, 2880, 0.15}));
    EXPECT_EQ(VideoCompressor::videoFor(QSizeF(5120, 2880), ExportResolution::p1080, ExportQuality::low),
              VideoTranscoder::Video(Reencode{Codec::h264, 1920, 1080, 0.04}));
    EXPECT_EQ(VideoCompressor::videoFor(std::nullopt, ExportResolution::p720, ExportQuality::low),
              VideoTranscoder::Video(VideoTranscoder::Passthrough{}));
}

} // namespace
} // namespace pelmot
