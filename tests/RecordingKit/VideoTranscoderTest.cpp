// ctest-labels: media
// The transcoder and the video information on files ffmpeg makes at test time, read back with
// ffprobe.
#include "RecordingKit/VideoInfo.h"
#include "RecordingKit/VideoTranscoder.h"
#include "support/MediaProbe.h"
#include "support/EnglishTexts.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <mutex>

namespace pelmot {
namespace {

QStringList tone(int frequency, const QString& layout = QStringLiteral("stereo"))
{
    // These are the arguments of one ffmpeg input, not a whole command: callers join them to other
    // inputs and put the output file last. The sine is given its channel layout by the aformat
    // filter.
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=2,aformat=channel_layouts=%2")
                .arg(frequency)
                .arg(layout)};
}

// A 2-second 320×180 picture track at 30 fps with the given sound tracks, each mapped as its own.
QString makeClip(const QString& name, const std::vector<QStringList>& tones)
{
    // The picture is ffmpeg's input 0, so the tones that follow are inputs 1, 2 and so on, which
    // the mapping below relies on.
    QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("testsrc2=size=320x180:rate=30:duration=2")};
    for (const QStringList& input : tones)
        arguments += input;
    // Without explicit maps ffmpeg would pick a single sound track. Three tones become 1:a, 2:a
    // and 3:a, in the order they were given.
    arguments += {QStringLiteral("-map"), QStringLiteral("0:v")};
    for (std::size_t i = 0; i < tones.size(); ++i)
        arguments += {QStringLiteral("-map"), QStringLiteral("%1:a").arg(i + 1)};
    // A key picture comes at least every 15 pictures, which is every half second at 30 fps.
    arguments += {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("15"), QStringLiteral("-c:a"),
                  QStringLiteral("aac")};
    const QString file = test::isolatedPath(name);
    arguments += file;
    // A failure is recorded but the name is still returned, since ASSERT can't be used in a
    // function that returns a value.
    EXPECT_TRUE(test::makeMedia(arguments)) << name.toStdString();
    return file;
}

// Everything the progress callback was told.
struct ProgressLog {
    // Guards the values while callbacks run, whichever thread they come on. The tests read the
    // values without it, but only after transcode has returned.
    std::mutex mutex;
    std::vector<double> values;
    std::function<void(double)> callback()
    {
        // The callback holds a pointer to this log, so the log must stay in place and outlive
        // every transcode that was given it.
        return [this](double value) {
            std::lock_guard lock(mutex);
            values.push_back(value);
        };
    }
};

QStringList scratchFiles()
{
    // Names that begin with a dot are listed only when hidden files are asked for. Just the top of
    // the isolated folder is searched, which is where these tests put their destinations.
    return QDir(test::isolatedRoot()).entryList({QStringLiteral(".Pelmot-*")}, QDir::Files | QDir::Hidden);
}

TEST(VideoTranscoderTest, PassthroughCopiesEveryPictureAndMixesTheTracksIntoOne)
{
    // One track is mono between two stereo ones, so the mix has to bring different layouts
    // together.
    const QString source =
        makeClip(QStringLiteral("three.mp4"), {tone(440), tone(660, QStringLiteral("mono")), tone(880)});
    const QString destination = test::isolatedPath(QStringLiteral("mixed.mp4"));
    ProgressLog progress;
    VideoTranscoder::Request request;
    request.audio = VideoTranscoder::Mix{2};
    request.progress = progress.callback();
    ASSERT_TRUE(VideoTranscoder::transcode(source, destination, request));

    const auto sourceHashes = test::videoPacketHashes(source);
    // 2 seconds at 30 fps make 60 pictures. The count is checked first because two empty lists of
    // hashes would also compare equal.
    ASSERT_EQ(sourceHashes.size(), 60u);
    EXPECT_EQ(test::videoPacketHashes(destination), sourceHashes);
    const auto probed = test::probeMedia(destination);
    ASSERT_TRUE(probed);
    // Stream 0 is the picture, so stream 1 below is the mixed track; the count has to hold before
    // it is indexed.
    ASSERT_EQ(probed->count(QStringLiteral("audio")), 1);
    EXPECT_EQ(probed->streams[1].channels, 2);
    EXPECT_NEAR(probed->duration, 2.0, 0.05);
    // Three tones summed carry more sound than any one of them.
    EXPECT_GT(test::audioLevel(destination, 0, 0.5, 1.5), 1.3 * test::audioLevel(source, 0, 0.5, 1.5));

    // Calling back() on an empty vector is undefined, so a transcode that never reported progress
    // must stop the test here.
    ASSERT_FALSE(progress.values.empty());
    EXPECT_EQ(progress.values.back(), 1.0);
    EXPECT_TRUE(std::ranges::all_of(progress.values, [](double v) { return v >= 0 && v <= 1; }));
    EXPECT_TRUE(scratchFiles().isEmpty());
}

TEST(VideoTranscoderTest, ACopiedTrackKeepsItsLengthInAnyTimeBaseAndHEVCIsTaggedForEveryPlayer)
{
    // Counted in 600ths of a second, as cameras and some editors write, in HEVC tagged the way
    // some players refuse.
    const QString source = test::isolatedPath(QStringLiteral("600.mp4"));
    // At 600 ticks a second each picture of the 30 fps clip lasts 20 ticks and the whole track
    // 1200. Copying those numbers into another time base without converting them would change the
    // track's length.
    ASSERT_TRUE(test::makeMedia(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("testsrc2=size=320x180:rate=30:duration=2")}
                                + tone(440)
                                + QStringList{QStringLiteral("-c:v"), QStringLiteral("libx265"),
                                              QStringLiteral("-x265-params"), QStringLiteral("log-level=error"),
                                              QStringLiteral("-tag:v"), QStringLiteral("hev1"),
                                              QStringLiteral("-video_track_timescale"), QStringLiteral("600"),
                                              QStringLiteral("-c:a"), QStringLiteral("aac"), source}));
    const QString destination = test::isolatedPath(QStringLiteral("600-copy.mp4"));
    ASSERT_TRUE(VideoTranscoder::transcode(source, destination, {}));
    const auto probed = test::probeMedia(destination);
    ASSERT_TRUE(probed);
    ASSERT_EQ(probed->streams.size(), 2u);
    // Each stream's own length is checked, so a picture track of the wrong length can't hide
    // behind a sound track of the right one.
    for (const test::ProbedStream& stream : probed->streams)
        EXPECT_NEAR(stream.duration, 2.0, 0.05) << stream.codecType.toStdString();
    // The tag changes from hev1 to hvc1 while the packets stay the same, as the hashes below show:
    // the track is relabelled, not encoded again.
    EXPECT_EQ(probed->streams[0].codecTag, QStringLiteral("hvc1"));
    EXPECT_EQ(test::videoPacketHashes(destination), test::videoPacketHashes(source));
}

TEST(VideoTranscoderTest, KeptTracksAreMonoOrStereoAndDroppedAudioLeavesNone)
{
    const QString source = makeClip(QStringLiteral("mono-six.mp4"),
                                    {tone(440, QStringLiteral("mono")), tone(660, QStringLiteral("5.1"))});
    const QString kept = test::isolatedPath(QStringLiteral("kept.mp4"));
    // An empty request keeps the sound tracks, each as its own.
    ASSERT_TRUE(VideoTranscoder::transcode(source, kept, {}));
    const auto probed = test::probeMedia(kept);
    ASSERT_TRUE(probed);
    ASSERT_EQ(probed->count(QStringLiteral("audio")), 2);
    // Mono stays mono instead of being widened, while the six channels of the 5.1 track are
    // brought down to two.
    EXPECT_EQ(probed->streams[1].channels, 1);
    EXPECT_EQ(probed->streams[2].channels, 2);
    EXPECT_EQ(probed->streams[2].codecName, QStringLiteral("aac"));

    VideoTranscoder::Request drop;
    drop.audio = VideoTranscoder::Drop{};
    const QString silent = test::isolatedPath(QStringLiteral("silent.mp4"));
    ASSERT_TRUE(VideoTranscoder::transcode(source, silent, drop));
    EXPECT_EQ(test::probeMedia(silent)->count(QStringLiteral("audio")), 0);

    // Mixing a file without sound is no error.
    VideoTranscoder::Request mix;
    mix.audio = VideoTranscoder::Mix{2};
    const QString mixedSilence = test::isolatedPath(QStringLiteral("mixed-silence.mp4"));
    // The source here is the silent file made by the step above, so the two steps can't be
    // swapped.
    ASSERT_TRUE(VideoTranscoder::transcode(silent, mixedSilence, mix));
    EXPECT_EQ(test::probeMedia(mixedSilence)->count(QStringLiteral("audio")), 0);
}

TEST(VideoTranscoderTest, ARangeIsCutOutAndReencodedAtTheAskedSize)
{
    const QString source = makeClip(QStringLiteral("range.mp4"), {tone(440)});
    const QString destination = test::isolatedPath(QStringLiteral("cut.mp4"));
    ProgressLog progress;
    VideoTranscoder::Request request;
    // The second number is a length, not an end: the cut runs from 0.5 to 1.5 seconds. That gives
    // the 1-second duration and the 30 pictures expected below; read as an end, it would give half
    // of both.
    request.timeRange = MediaTimeRange{0.5, 1.0};
    request.video = VideoTranscoder::Reencode{RecordingOptions::Codec::h264, 160, 90, 0.15};
    request.progress = progress.callback();
    ASSERT_TRUE(VideoTranscoder::transcode(source, destination, request));
    const auto probed = test::probeMedia(destination);
    ASSERT_TRUE(probed);
    // The tolerance is a little more than one picture, which lasts about 0.033 seconds at 30 fps.
    EXPECT_NEAR(probed->duration, 1.0, 0.04);
    EXPECT_EQ(probed->streams[0].width, 160);
    EXPECT_EQ(probed->streams[0].height, 90);
    EXPECT_EQ(test::videoPacketTimes(destination).size(), 30u);
    EXPECT_EQ(progress.values.back(), 1.0);
    // Progress may repeat a value but must never step back.
    EXPECT_TRUE(std::ranges::is_sorted(progress.values));

    // A range reaching past the end is clipped to it.
    request.timeRange = MediaTimeRange{1.5, 10};
    // The request is reused with its size and codec, but the log has served its purpose and is
    // disconnected. From 1.5 seconds only 0.5 of the 2-second source is left, although 10 were
    // asked for. The result also replaces the first cut under the same name.
    request.progress = {};
    ASSERT_TRUE(VideoTranscoder::transcode(source, destination, request));
    EXPECT_NEAR(test::probeMedia(destination)->duration, 0.5, 0.04);
}

TEST(VideoTranscoderTest, AQuarterTurnedSourceKeepsItsShapeAndTurn)
{
    const QString upright = makeClip(QStringLiteral("upright.mp4"), {});
    const QString source = test::isolatedPath(QStringLiteral("turned.mp4"));
    // The streams are copied and only the rotation is added, so the stored pictures stay 320×180
    // while the shown size becomes 180×320.
    ASSERT_TRUE(test::makeMedia({QStringLiteral("-i"), upright, QStringLiteral("-c"), QStringLiteral("copy"),
                                 QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), source}));
    EXPECT_EQ(VideoInfo::pixelSize(source), QSizeF(180, 320));
    const QString destination = test::isolatedPath(QStringLiteral("turned-small.mp4"));
    VideoTranscoder::Request request;
    // Asked for the shown (portrait) shape at half size.
    request.video = VideoTranscoder::Reencode{RecordingOptions::Codec::h264, 90, 160, 0.15};
    // The size in the request is the shown one. The transcoder has to swap 90×160 into 160×90 for
    // storage and carry the turn over; storing it as asked and keeping the turn would show the
    // video on its side.
    ASSERT_TRUE(VideoTranscoder::transcode(source, destination, request));
    const auto probed = test::probeMedia(destination);
    ASSERT_TRUE(probed);
    EXPECT_EQ(probed->streams[0].width, 160) << "stored on its side, as the source";
    EXPECT_EQ(probed->streams[0].height, 90);
    EXPECT_EQ(VideoInfo::pixelSize(destination), QSizeF(90, 160));
}

TEST(VideoTranscoderTest, VideoInfoAnswersNoneInsteadOfFailing)
{
    const QString clip = makeClip(QStringLiteral("info.mp4"), {tone(440)});
    EXPECT_EQ(VideoInfo::pixelSize(clip), QSizeF(320, 180));
    // A missing duration becomes 0, which fails the comparison instead of dereferencing an empty
    // value.
    EXPECT_NEAR(VideoInfo::duration(clip).value_or(0), 2.0, 0.05);

    const QString sound = test::isolatedPath(QStringLiteral("sound.m4a"));
    // A file with sound alone still has a duration; only its picture size is absent.
    ASSERT_TRUE(test::makeMedia(tone(440) + QStringList{sound}));
    EXPECT_FALSE(VideoInfo::pixelSize(sound));
    EXPECT_NEAR(VideoInfo::duration(sound).value_or(0), 2.0, 0.05);

    EXPECT_FALSE(VideoInfo::pixelSize(test::isolatedPath(QStringLiteral("missing.mp4"))));
    EXPECT_FALSE(VideoInfo::duration(test::isolatedPath(QStringLiteral("missing.mp4"))));
    // Only the MP4 reader is allowed, whatever the file claims to be.
    const QString other = test::isolatedPath(QStringLiteral("clip.mkv"));
    // The clip must really have been made, since a missing file would give the same empty answer
    // and prove nothing about the container.
    ASSERT_TRUE(test::makeMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("testsrc2=size=64x64:duration=1"), other}));
    EXPECT_FALSE(VideoInfo::pixelSize(other));
}

TEST(VideoTranscoderTest, FailuresLeaveTheDestinationAsItWasAndNothingBehind)
{
    const QString source = makeClip(QStringLiteral("failures.mp4"), {tone(440)});
    const QString destination = test::isolatedPath(QStringLiteral("existing.mp4"));
    const QByteArray earlier("earlier file");
    // The ASSERT inside leaves only this lambda, not the test that calls it.
    const auto writeEarlier = [&] {
        QFile file(destination);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(earlier);
    };
    const auto earlierKept = [&] {
        QFile file(destination);
        return file.open(QIODevice::ReadOnly) && file.readAll() == earlier;
    };
    // Written once for all the failures below, so each check that it is kept also covers the
    // attempts before it.
    writeEarlier();

    VideoTranscoder::Request afterEnd;
    // The range starts at 5 seconds, past the end of the 2-second source, so clipping leaves
    // nothing of it. Contrast a range that starts inside and reaches too far, which is shortened
    // and exported.
    afterEnd.timeRange = MediaTimeRange{5, 1};
    auto result = VideoTranscoder::transcode(source, destination, afterEnd);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, QStringLiteral("The selected range is empty."));
    EXPECT_TRUE(earlierKept());

    const QString sound = test::isolatedPath(QStringLiteral("voice.m4a"));
    ASSERT_TRUE(test::makeMedia(tone(440) + QStringList{sound}));
    result = VideoTranscoder::transcode(sound, destination, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, QStringLiteral("voice.m4a has no video."));
    EXPECT_TRUE(earlierKept());

    // Here the destination is the source itself, so the file at risk is the input: its 60 packets
    // are counted afterwards.
    result = VideoTranscoder::transcode(source, source, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, QStringLiteral("The video can’t be written over itself."));
    EXPECT_EQ(test::videoPacketHashes(source).size(), 60u) << "the source is untouched";

    std::stop_source stop;
    // The stop is requested before the transcode begins, so the outcome doesn't depend on how fast
    // the encoder runs.
    stop.request_stop();
    VideoTranscoder::Request cancelled;
    cancelled.stop = stop.get_token();
    cancelled.video = VideoTranscoder::Reencode{RecordingOptions::Codec::h264, 320, 180, 0.15};
    result = VideoTranscoder::transcode(source, destination, cancelled);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, QStringLiteral("The export was cancelled."));
    EXPECT_TRUE(earlierKept());

    // A folder that does not exist cannot be written into.
    result = VideoTranscoder::transcode(source, test::isolatedPath(QStringLiteral("no-such-folder/out.mp4")), {});
    ASSERT_FALSE(result);
    // Only the beginning and the closing full stop are compared, leaving the reason between them
    // open.
    EXPECT_TRUE(result.error().message.startsWith(QStringLiteral("Can’t write out.mp4: ")));
    EXPECT_TRUE(result.error().message.endsWith(QLatin1Char('.')));

    // One look after all the failures is enough, because a hidden file left by any of them would
    // still be lying here.
    EXPECT_TRUE(scratchFiles().isEmpty());

    // A successful transcode replaces the earlier file.
    ASSERT_TRUE(VideoTranscoder::transcode(source, destination, {}));
    // The earlier contents were plain text and not media, so a successful probe shows that the
    // file was really replaced.
    EXPECT_TRUE(test::probeMedia(destination));
}

// Whichever track loses its end and however it is read, the export fails instead of standing the
// last picture still, or the sound silent, over what is missing; a track that is whole, or a range
// that ends before the break, is exported.
TEST(VideoTranscoderTest, ASourceBrokenOffBeforeItsIndexEndsIsNotExportedAsWhole)
{
    const QString picturesBroken = test::isolatedPath(QStringLiteral("pictures broken.mp4"));
    ASSERT_TRUE(test::makeBrokenOffClip(picturesBroken, 3, 1));
    const QString soundBroken = test::isolatedPath(QStringLiteral("sound broken.mp4"));
    ASSERT_TRUE(test::makeBrokenOffClip(soundBroken, 1, 3));
    const VideoTranscoder::Video reencode = VideoTranscoder::Reencode{RecordingOptions::Codec::h264, 320, 180, 0.15};
    // An empty range means the whole source. The two exported cases don't need what is missing:
    // one stops at 0.8 seconds, before the pictures break off, and the other drops the broken
    // sound track. The same sources fail once the missing part is wanted, whether the track is
    // copied, encoded or mixed.
    const struct {
        const char* name;
        QString source;
        VideoTranscoder::Video video;
        VideoTranscoder::Audio audio;
        std::optional<MediaTimeRange> range;
        bool exported;
    } cases[] = {
        {"pictures broken, copied", picturesBroken, VideoTranscoder::Passthrough{}, VideoTranscoder::KeepTracks{}, {}, false},
        {"pictures broken, encoded, muted", picturesBroken, reencode, VideoTranscoder::Drop{}, {}, false},
        {"pictures broken, range before the break", picturesBroken, reencode, VideoTranscoder::KeepTracks{},
         MediaTimeRange{0, 0.8}, true},
        {"sound broken, kept", soundBroken, VideoTranscoder::Passthrough{}, VideoTranscoder::KeepTracks{}, {}, false},
        {"sound broken, mixed", soundBroken, reencode, VideoTranscoder::Mix{2}, {}, false},
        {"sound broken, muted", soundBroken, reencode, VideoTranscoder::Drop{}, {}, true},
    };
    const QString destination = test::isolatedPath(QStringLiteral("exported.mp4"));
    const QByteArray earlier("earlier file");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile existing(destination);
        // The earlier file is written anew for each case, because an export that succeeds replaces
        // it.
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly | QIODevice::Truncate));
        existing.write(earlier);
        // Closing flushes the text to disk before the transcode starts; the same object is opened
        // again below to read back what is there.
        existing.close();
        VideoTranscoder::Request request;
        request.video = c.video;
        request.audio = c.audio;
        request.timeRange = c.range;
        const auto result = VideoTranscoder::transcode(c.source, destination, request);
        // The error may be read only when there is one, so the message is built from an empty
        // string for a successful result.
        EXPECT_EQ(bool(result), c.exported) << (result ? std::string() : result.error().message.toStdString());
        if (result) {
            EXPECT_TRUE(test::probeMedia(destination));
        } else {
            EXPECT_EQ(result.error().message, QStringLiteral("Can’t export the video: the file breaks off before its end."));
            ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
            EXPECT_EQ(existing.readAll(), earlier);
            existing.close();
        }
        // Checked within the loop, after successes as well as failures, so a file left behind is
        // reported under the name of its case.
        EXPECT_TRUE(scratchFiles().isEmpty());
    }
}

} // namespace
} // namespace pelmot
