// ctest-labels: media
// GIF export of clips ffmpeg makes at test time, read back by ffprobe and ImageMagick.
#include "CaptureHistory/MediaRecovery.h"
#include "Platform/FileClaims.h"
#include "RecordingKit/GIFExporter.h"
#include "support/EnglishTexts.h"
#include "support/FileSizeLimit.h"
#include "support/KilledAtRename.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace pelmot {
namespace {

using namespace std::chrono_literals;

// Encodes a generated ffmpeg source as H.264 in the test's own folder and returns its path. The
// yuv420p format halves the colour planes both ways, so sources need even sizes. A failure is
// recorded but does not stop the caller, which still gets the path.
QString makeClip(const QString& name, const QString& source)
{
    const QString file = test::isolatedPath(name);
    EXPECT_TRUE(test::makeMedia(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                                            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                                            QStringLiteral("yuv420p"), file}));
    return file;
}

// ImageMagick prints the format once for each frame, so comparing with a repeated string checks
// the frame count along with the values. `%T` is the frame's delay in hundredths of a second. A
// failed run gives a null string.
QString identify(const QString& file, const QString& format)
{
    QProcess process;
    process.start(QStringLiteral("identify"), {QStringLiteral("-format"), format, file});
    process.waitForFinished(60000);
    return process.exitCode() == 0 ? QString::fromUtf8(process.readAllStandardOutput()) : QString();
}

// An unreadable file and an empty one both give an empty array.
QByteArray contents(const QString& file)
{
    QFile read(file);
    return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
}

// Counts the frames by decoding them instead of trusting the file's header. The codec's name is
// asked for too, so a file that is readable but no GIF gives -1 and not a plausible count.
int ffprobeFrameCount(const QString& file)
{
    QProcess process;
    process.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                   QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=nb_read_frames,codec_name"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                   file});
    process.waitForFinished(60000);
    const QString output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    // The line reads like "gif,10": the codec first, then the count.
    return output.startsWith(QStringLiteral("gif,")) ? output.section(QLatin1Char(','), 1).toInt() : -1;
}

TEST(GIFExporterTest, SampleTimesAndDelays)
{
    // The arguments are start, end and step, and the end is left out: thirty steps of 1/30 must
    // not yield a 31st sample at 1.
    EXPECT_EQ(GIFExporter::sampleTimes(0, 1, 1.0 / 30).size(), 30u);
    // The doubles are compared exactly, so the last digit of 0.1 + 0.2 is part of the expectation.
    EXPECT_EQ(GIFExporter::sampleTimes(0.1, 0.4, 0.1), (std::vector<double>{0.1, 0.2, 0.30000000000000004}));
    // A range shorter than one step still gives its first moment, so a very short clip has one
    // frame.
    EXPECT_EQ(GIFExporter::sampleTimes(0, 0.01, 0.1), std::vector<double>{0});
    EXPECT_TRUE(GIFExporter::sampleTimes(1, 1, 0.1).empty());
    // A step of zero would never reach the end; it gives no samples.
    EXPECT_TRUE(GIFExporter::sampleTimes(0, 1, 0).empty());

    // Each frame lasts until the next one starts, and the last until the given end.
    EXPECT_EQ(GIFExporter::frameDelays({0, 0.5}, 1.0), (std::vector<double>{0.5, 0.5}));
    // The last frame has only 0.005 s left and is raised to the shortest delay, 0.02 s.
    EXPECT_EQ(GIFExporter::frameDelays({0, 0.5}, 0.505), (std::vector<double>{0.5, 0.02}));
    EXPECT_TRUE(GIFExporter::frameDelays({}, 1).empty());
    // At 30 fps the hundredths are shared out 3, 4, 3 so the clip keeps its length.
    const auto times = GIFExporter::sampleTimes(0, 1, 1.0 / 30);
    const auto delays = GIFExporter::frameDelays(times, 1);
    // The frame starts 0.033, 0.067 and 0.100 round to 3, 7 and 10 hundredths, and the delays are
    // the differences. Rounding each delay by itself would give 3 every time and shorten the
    // second to 0.9 s.
    EXPECT_EQ(std::vector<double>(delays.begin(), delays.begin() + 3), (std::vector<double>{0.03, 0.04, 0.03}));
    double total = 0;
    for (double delay : delays)
        total += delay;
    // One hundredth of rounding is allowed, and a little for adding doubles.
    EXPECT_NEAR(total, 1.0, 0.011);
}

TEST(GIFExporterTest, OneSecondAtTenFramesGivesTenLoopingFramesOfTenHundredths)
{
    const QString clip = makeClip(QStringLiteral("second.mp4"), QStringLiteral("testsrc2=size=320x180:rate=30:duration=1"));
    const QString gif = test::isolatedPath(QStringLiteral("second.gif"));
    std::vector<double> progress;
    // A width of 0 sets no limit, and the empty range takes the whole clip.
    ASSERT_TRUE(GIFExporter::exportVideo(clip, gif, 10, 0, {}, [&](double value) { progress.push_back(value); }));

    EXPECT_EQ(ffprobeFrameCount(gif), 10);
    EXPECT_EQ(identify(gif, QStringLiteral("%T %w %h\n")), QStringLiteral("10 320 180\n").repeated(10));
    QProcess verbose;
    verbose.start(QStringLiteral("identify"), {QStringLiteral("-verbose"), gif});
    verbose.waitForFinished(60000);
    // The loop count is printed with each of the ten frames; zero means without end.
    EXPECT_EQ(verbose.readAllStandardOutput().count("Iterations: 0"), 10) << "loops for ever";

    // One report for each frame, the first at a tenth. The last is compared exactly, since a
    // listener may wait for 1.0 itself.
    ASSERT_EQ(progress.size(), 10u);
    EXPECT_DOUBLE_EQ(progress.front(), 0.1);
    EXPECT_EQ(progress.back(), 1.0);
    // The scratch files' names begin with a dot, so without QDir::Hidden they would not be listed
    // and the check would pass for nothing.
    EXPECT_TRUE(QDir(test::isolatedRoot()).entryList({QStringLiteral(".Pelmot-*")}, QDir::Hidden | QDir::Files).isEmpty());
}

TEST(GIFExporterTest, AConvertedRecordingLastsAsLongAsItWasRecorded)
{
    // The file ends at 2.5 s; the user stopped at 3.0 s.
    const QString clip = makeClip(QStringLiteral("short.mp4"), QStringLiteral("testsrc2=size=160x90:rate=10:duration=2.5"));
    struct Case {
        std::optional<double> recorded;
        const char* delays;
    };
    // At 1 fps the frames start at 0, 1 and 2 s. With 3.0 s recorded the last lasts a full second;
    // with no recorded length it ends with the file, 50 hundredths later. A recorded length of 2.0
    // s, shorter than the file, cuts nothing off.
    const Case cases[] = {{3.0, "100 100 100 "}, {std::nullopt, "100 100 50 "}, {2.0, "100 100 50 "}};
    for (const Case& c : cases) {
        // Each round writes to the same path, so converting over an existing GIF is covered too.
        const QString gif = test::isolatedPath(QStringLiteral("recorded.gif"));
        ASSERT_TRUE(GIFExporter::convert(clip, gif, 1, 0, c.recorded));
        EXPECT_EQ(identify(gif, QStringLiteral("%T ")), QString::fromUtf8(c.delays)) << c.recorded.value_or(-1);
    }
}

TEST(GIFExporterTest, PicturesAreNarrowedAndTurnedUpright)
{
    const QString wide = makeClip(QStringLiteral("wide.mp4"), QStringLiteral("testsrc2=size=1280x720:rate=10:duration=0.5"));
    const QString narrow = test::isolatedPath(QStringLiteral("narrow.gif"));
    ASSERT_TRUE(GIFExporter::exportVideo(wide, narrow, 5, 640));
    // Half a second at 5 fps is sampled at 0, 0.2 and 0.4 s, hence three frames.
    EXPECT_EQ(identify(narrow, QStringLiteral("%w×%h\n")), QStringLiteral("640×360\n").repeated(3));

    const QString lying = makeClip(QStringLiteral("lying.mp4"), QStringLiteral("testsrc2=size=320x180:rate=10:duration=0.5"));
    const QString turned = test::isolatedPath(QStringLiteral("turned.mp4"));
    // The stream is copied and only marked as rotated: the stored pictures stay 320×180, and the
    // exporter has to turn them itself.
    ASSERT_TRUE(test::makeMedia({QStringLiteral("-i"), lying, QStringLiteral("-c"), QStringLiteral("copy"),
                                 QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), turned}));
    const QString upright = test::isolatedPath(QStringLiteral("upright.gif"));
    ASSERT_TRUE(GIFExporter::exportVideo(turned, upright, 2, 0));
    // At 2 fps the second sample would fall on the end at 0.5 s, so there is a single frame, with
    // width and height swapped.
    EXPECT_EQ(identify(upright, QStringLiteral("%w×%h\n")), QStringLiteral("180×320\n"));
}

TEST(GIFExporterTest, WidthsThatAreNoMultipleOfTheScalersBlockConvertWhole)
{
    // The limit of 960 is above both widths, so the pictures keep these sizes all the way through.
    for (const char* size : {"600x300", "202x98"}) {
        const QString name = QString::fromLatin1(size);
        const QString clip = makeClip(name + QStringLiteral(".mp4"),
                                      QStringLiteral("testsrc2=size=%1:rate=10:duration=0.5").arg(name));
        const QString gif = test::isolatedPath(name + QStringLiteral(".gif"));
        ASSERT_TRUE(GIFExporter::exportVideo(clip, gif, 10, 960)) << size;
        EXPECT_EQ(identify(gif, QStringLiteral("%w×%h\n")), QString(name).replace(u'x', u'×').append(u'\n').repeated(5));
    }
}

// The editor exports a video, the recording flow converts a recording, and each failure says so.
TEST(GIFExporterTest, FailuresNameWhatWasBeingConverted)
{
    const QString clip = makeClip(QStringLiteral("named.mp4"), QStringLiteral("testsrc2=size=64x64:rate=10:duration=1"));
    const QString noFolder = test::isolatedPath(QStringLiteral("missing/out.gif"));
    const QString outside = test::isolatedPath(QStringLiteral("out.gif"));
    const QString soundOnly = test::isolatedPath(QStringLiteral("sound.m4a"));
    ASSERT_TRUE(test::makeMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=duration=1"), soundOnly}));
    // The conversions run while this table is being filled, in the order of its rows; the loop
    // below only reads the results. The range {3, 1} starts after the end of the one-second clip,
    // the folder "missing" is never made, and the sound file has no picture to convert.
    const struct {
        const char* what;
        std::expected<void, RecordingError> result;
        const char* message;
    } cases[] = {
        {"export, empty", GIFExporter::exportVideo(clip, outside, 10, 0, MediaTimeRange{3, 1}), "The video is empty."},
        {"export, no folder", GIFExporter::exportVideo(clip, noFolder, 10, 0), "Can’t create out.gif."},
        {"conversion, empty", GIFExporter::convert(soundOnly, outside, 10, 0, 1),
         "The recording is empty."},
        {"conversion, no folder", GIFExporter::convert(clip, noFolder, 10, 0, 1), "Can’t create GIF encoder."},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.result) << c.what;
        EXPECT_EQ(c.result.error().message, QString::fromUtf8(c.message)) << c.what;
    }
}

// A disk that runs full while a GIF is written: the failure says why, in the interface language
// rather than the system's, and leaves nothing behind.
TEST(GIFExporterTest, AWriteTheDiskRefusesSaysWhyInTheInterfaceLanguage)
{
    // Made before the size limit is set, since the clip itself has to be written whole.
    const QString clip = makeClip(QStringLiteral("busy.mp4"), QStringLiteral("testsrc2=size=320x240:rate=10:duration=1"));
    const QString folder = test::isolatedPath(QStringLiteral("Filling"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString gif = folder + QStringLiteral("/Clip.gif");
    const struct {
        AppLanguage language;
        const char* conversion;
        const char* videoExport;
    } cases[] = {
        {AppLanguage::en, "Can’t convert the recording to GIF: the file is larger than its disk or the system allows.",
         "Can’t convert the video to GIF: the file is larger than its disk or the system allows."},
        {AppLanguage::uk, "Не вдається перетворити запис на GIF: файл завеликий для його диска або системи.",
         "Не вдається перетворити відео на GIF: файл завеликий для його диска або системи."},
    };
    // The language is shared by the whole process. The guard puts English back even when an ASSERT
    // returns early, so later tests find the messages they expect.
    const auto english = qScopeGuard([] { L10n::setLanguage(AppLanguage::en); });
    for (const auto& c : cases) {
        L10n::setLanguage(c.language);
        std::expected<void, RecordingError> converted;
        std::expected<void, RecordingError> exported;
        {
            // The limit covers just the two conversions and ends with this block, before the
            // checks. Both write to the same path, so the second also shows that the first left
            // nothing in its way.
            const test::FileSizeLimit full(4096);
            converted = GIFExporter::convert(clip, gif, 10, 0, 1);
            exported = GIFExporter::exportVideo(clip, gif, 10, 0);
        }
        ASSERT_FALSE(converted);
        EXPECT_EQ(converted.error().message, QString::fromUtf8(c.conversion));
        ASSERT_FALSE(exported);
        EXPECT_EQ(exported.error().message, QString::fromUtf8(c.videoExport));
        // Hidden files are listed as well, so a forgotten scratch file would fail the check.
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST(GIFExporterTest, AnEmptyRangeLeavesTheDestinationAlone)
{
    const QString clip = makeClip(QStringLiteral("short.mp4"), QStringLiteral("testsrc2=size=64x64:rate=10:duration=1"));
    const QString gif = test::isolatedPath(QStringLiteral("kept.gif"));
    {
        // The inner block closes the file, and so flushes the text, before the exporter sees the
        // path.
        QFile file(gif);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier");
    }
    // One range starts after the clip has ended, the other has no length; both must fail before
    // the destination is touched.
    for (const MediaTimeRange range : {MediaTimeRange{3, 1}, MediaTimeRange{0.5, 0}}) {
        const auto result = GIFExporter::exportVideo(clip, gif, 10, 0, range);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, QStringLiteral("The video is empty."));
    }
    QFile file(gif);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("earlier"));

    // A part of the clip: 0.2 to 0.5 s at 10 fps is three frames.
    ASSERT_TRUE(GIFExporter::exportVideo(clip, gif, 10, 0, MediaTimeRange{0.2, 0.3}));
    // The same path now holds the GIF, so a successful export does replace the earlier file; the
    // old text would have counted as -1.
    EXPECT_EQ(ffprobeFrameCount(gif), 3);
}

// The end of the application stops a conversion under way: it returns soon, leaving no GIF and no
// scratch file, and the video as it was.
TEST(GIFExporterTest, AStoppedConversionEndsSoonAndLeavesOnlyTheVideo)
{
    const QString folder = test::isolatedPath(QStringLiteral("Stopped"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString video = folder + QStringLiteral("/recording.mp4");
    // The clip is made outside this folder and copied in, so that the listings below see only what
    // the conversion adds.
    ASSERT_TRUE(QFile::copy(
        makeClip(QStringLiteral("long.mp4"), QStringLiteral("testsrc2=size=1280x720:rate=30:duration=20")), video));
    const QByteArray before = contents(video);
    std::stop_source stop;
    // Written by the converting thread and read only after the join, so it needs no lock.
    std::optional<std::expected<void, RecordingError>> result;
    // 600 full-size frames are enough work for the stop to arrive in the middle.
    std::thread converting(
        [&] { result = GIFExporter::convert(video, folder + QStringLiteral("/Clip.gif"), 30, 0, 20, stop.get_token()); });
    // Stopped once it has written frames: its scratch file has grown.
    const bool writing = test::waitUntil([&] {
        // The leading dot in the pattern matches the scratch file but not the finished Clip.gif.
        const QStringList scratch = QDir(folder).entryList({QStringLiteral(".*.gif")}, QDir::Files | QDir::Hidden);
        return !scratch.isEmpty() && QFileInfo(folder + u'/' + scratch.front()).size() > 0;
    }, 30s);
    QElapsedTimer stopping;
    stopping.start();
    stop.request_stop();
    // The join comes before the first ASSERT: returning with the thread still joinable would end
    // the whole process through std::terminate.
    converting.join();
    // Without this, a conversion stopped before it wrote a frame would pass as one stopped under
    // way.
    ASSERT_TRUE(writing);
    EXPECT_LT(stopping.elapsed(), 1500);
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("recording.mp4")});
    EXPECT_EQ(contents(video), before);
}

// A GIF is whole but for its last rename when the process is killed. Made from a recording's video
// that we claimed, the next start keeps it under the name it was meant to have and the video goes
// instead of turning up as a recording of its own. Made from a video that is not ours, however
// like ours its name, it is only an export to do again, and the video stays as it was.
TEST(GIFExporterTest, AGIFKilledAtItsLastRenameIsKeptInPlaceOfTheRecordingItWasMadeFrom)
{
    // Both rounds use the same file name and the same steps; the claim is the only difference, so
    // it alone must decide what the recovery does.
    for (const bool recorded : {true, false}) {
        SCOPED_TRACE(recorded ? "a recording's video" : "a video of theirs");
        const QString folder = test::isolatedPath(recorded ? QStringLiteral("Recorded") : QStringLiteral("Theirs"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString video = folder + QStringLiteral("/.Pelmot-0A1B2C3D-0000-4000-8000-00000000BEEF.mp4");
        ASSERT_TRUE(QFile::copy(
            makeClip(QStringLiteral("recording.mp4"), QStringLiteral("testsrc2=size=64x48:rate=10:duration=1")), video));
        if (recorded) {
            using Intent = platform::FileClaims::Intent;
            const int fd = ::open(QFile::encodeName(video).constData(), O_RDONLY | O_CLOEXEC);
            // The claim says the video is scratch, meant to become Animation.mp4. An empty return
            // means that no claim was made, and the round would then test nothing.
            ASSERT_FALSE(platform::FileClaims::record(fd, video, Intent{Intent::Role::scratch, folder + "/Animation.mp4", {}})
                             .isEmpty());
            ::close(fd);
        }
        const QString gif = folder + QStringLiteral("/Animation.gif");
        // The conversion's result is dropped because the process is to die at the rename, before
        // it could be used. With no recorded length, the GIF lasts as long as the video.
        ASSERT_TRUE(test::killedAtRename([&] { (void)GIFExporter::convert(video, gif, 5, 0, std::nullopt); }));
        ASSERT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2) << "the video and the GIF's scratch file";

        // The recovery reports the GIF only for the claimed video; for the other it reports
        // nothing.
        EXPECT_EQ(MediaRecovery::finishClaimedFiles({}), recorded ? QStringList{gif} : QStringList{});
        // Exactly one of the two files remains: the GIF under its final name, or the unclaimed
        // video, with the GIF's scratch file gone.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                  QStringList{recorded ? QStringLiteral("Animation.gif") : QFileInfo(video).fileName()});
        if (recorded) {
            // One second at 5 fps: all five frames are there, so the kept GIF was complete before
            // the kill.
            EXPECT_EQ(ffprobeFrameCount(gif), 5);
        }
    }
}

} // namespace
} // namespace pelmot
