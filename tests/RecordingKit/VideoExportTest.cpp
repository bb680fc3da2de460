// ctest-labels: media
// The video editor's export: killed at each of its renames in turn, and the start that follows; a
// source it must refuse.
#include "CaptureHistory/MediaRecovery.h"
#include "Platform/FileClaims.h"
#include "RecordingKit/VideoExport.h"
#include "support/EnglishTexts.h"
#include "support/KilledAtRename.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace pelmot {
namespace {

// Whatever rename the kill comes at, the next start leaves only what the user had and, once the
// export's last rename is done, the export: every hidden file the export made on the way, the
// rendered file waiting for its last rename included, was claimed while it lay there.
TEST(VideoExportTest, AnExportKilledAtAnyRenameLeavesNothingOfItsWorkAfterTheNextStart)
{
    const QString clip = test::isolatedPath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(test::makeMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("testsrc2=size=64x48:rate=10:duration=1"), QStringLiteral("-c:v"),
                                 QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), clip}));
    for (const auto format : {VideoExport::Format::mp4, VideoExport::Format::gif}) {
        const QString exported = format == VideoExport::Format::mp4 ? QStringLiteral("Exported.mp4")
                                                                     : QStringLiteral("Exported.gif");
        bool killed = true;
        int nth = 1;
        for (; killed; ++nth) {
            SCOPED_TRACE(exported.toStdString() + ", killed at rename " + std::to_string(nth));
            ASSERT_LE(nth, 10) << "the export never ends";
            const QDir folder(test::isolatedPath(QStringLiteral("%1 %2").arg(exported).arg(nth)));
            ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
            const QString source = folder.filePath(QStringLiteral("Their video.mp4"));
            ASSERT_TRUE(QFile::copy(clip, source));
            const VideoExport job{.source = source, .destination = folder.filePath(exported), .format = format,
                                  .timeRange = {}, .mp4Size = QSize(64, 48)};
            killed = test::killedAtRename([&] { (void)job.run({}); }, nth);

            MediaRecovery::finishClaimedFiles({});
            const QStringList left = folder.entryList(QDir::Files | QDir::Hidden);
            const QStringList expected = killed ? QStringList{QStringLiteral("Their video.mp4")}
                                                : QStringList{exported, QStringLiteral("Their video.mp4")};
            EXPECT_EQ(left, expected) << left.join(u' ').toStdString();
            EXPECT_TRUE(platform::FileClaims::left().isEmpty());
        }
        EXPECT_GE(nth, 4) << "the export renames its rendered file twice";
    }
}

// Saved over itself or beside itself as a GIF, a video whose samples stop before its index ends is
// refused, and the user keeps exactly what they had.
TEST(VideoExportTest, ABrokenOffVideoIsNotSavedAndIsKeptAsItWas)
{
    const QDir folder(test::isolatedPath(QStringLiteral("broken off")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    const QString source = folder.filePath(QStringLiteral("cut.mp4"));
    ASSERT_TRUE(test::makeBrokenOffClip(source, 4, 4));
    QFile original(source);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    const struct {
        VideoExport::Format format;
        QString destination;
        QString message;
    } saves[] = {
        {VideoExport::Format::mp4, source, QStringLiteral("Can’t export the video: the file breaks off before its end.")},
        {VideoExport::Format::gif, folder.filePath(QStringLiteral("cut.gif")), QStringLiteral("Can’t convert the video to GIF.")},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.destination.toStdString());
        const VideoExport job{.source = source, .destination = save.destination, .format = save.format,
                              .timeRange = {}, .mp4Size = QSize(320, 180)};
        const auto result = job.run({});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), save.message);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_EQ(original.readAll(), bytes);
        original.close();
        EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("cut.mp4")});
        EXPECT_TRUE(platform::FileClaims::left().isEmpty());
    }
}

} // namespace
} // namespace pelmot
