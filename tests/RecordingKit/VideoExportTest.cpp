// ctest-labels: media
// The video editor's export, killed at each of its renames in turn, and the start that follows.
#include "CaptureHistory/MediaRecovery.h"
#include "Platform/FileClaims.h"
#include "RecordingKit/VideoExport.h"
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

} // namespace
} // namespace pelmot
