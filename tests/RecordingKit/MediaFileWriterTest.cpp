// ctest-labels: media
// The file writer's colours, its fragmented files, its sound on a busy machine and the files it
// leaves when it cannot start, read back by ffmpeg and by the engine's own readers.
#include "CaptureHistory/HistoryPersistence.h"
#include "CaptureHistory/MediaRecovery.h"
#include "CaptureHistory/VideoBoxes.h"
#include "RecordingKit/EncoderSettings.h"
#include "RecordingKit/GIFExporter.h"
#include "RecordingKit/MediaFileWriter.h"
#include "RecordingKit/RecordingRepair.h"
#include "RecordingKit/VideoExport.h"
#include "RecordingKit/VideoFirstFrame.h"
#include "RecordingKit/VideoTranscoder.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"
#include "support/UmaskScope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace pelmot {
namespace {

using namespace std::chrono_literals;

const QSize pictureSize(128, 96);

mode_t modeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Red, green, blue and mid grey quarters: the colours a wrong matrix or range moves the most.
const QColor quarterColours[4] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(128, 128, 128)};

QImage quarters()
{
    QImage image(pictureSize, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, quarterColours[(y * 2 / image.height()) * 2 + x * 2 / image.width()]);
    return image;
}

// Each quarter's centre within a few levels of the colour drawn there.
void expectQuarterColours(const QImage& image, const std::string& which)
{
    ASSERT_FALSE(image.isNull()) << which;
    constexpr int tolerance = 6;
    for (int quarter = 0; quarter < 4; ++quarter) {
        const int x = image.width() * (1 + 2 * (quarter % 2)) / 4;
        const int y = image.height() * (1 + 2 * (quarter / 2)) / 4;
        const QColor seen = image.pixelColor(x, y);
        const QColor& drawn = quarterColours[quarter];
        EXPECT_NEAR(seen.red(), drawn.red(), tolerance) << which << " quarter " << quarter;
        EXPECT_NEAR(seen.green(), drawn.green(), tolerance) << which << " quarter " << quarter;
        EXPECT_NEAR(seen.blue(), drawn.blue(), tolerance) << which << " quarter " << quarter;
    }
}

VideoEncoderSettings smallVideo(int fps)
{
    return EncoderSettings::video(RecordingOptions::Codec::h264, pictureSize.width(), pictureSize.height(), fps, 0.5);
}

// Writes `count` pictures made by `picture` at `fps`, the file ending one frame after the last.
void writeFile(const QString& path, MediaFileWriter::Layout layout, int count, int fps,
               const std::function<QImage(int)>& picture)
{
    auto writer = MediaFileWriter::create(path, layout);
    ASSERT_TRUE(writer);
    ASSERT_TRUE((*writer)->addVideoInput(smallVideo(fps), false));
    ASSERT_TRUE((*writer)->startWriting());
    const auto frameTime = [fps](int k) { return MediaFileWriter::Time(int64_t(k) * 1'000'000'000 / fps); };
    for (int k = 0; k < count; ++k) {
        while (!(*writer)->isVideoReady())
            std::this_thread::sleep_for(1ms);
        ASSERT_TRUE((*writer)->appendFrame(picture(k), frameTime(k)));
    }
    (*writer)->finishWriting(frameTime(count));
    ASSERT_EQ((*writer)->status(), MediaFileWriter::Status::completed) << (*writer)->errorDescription().toStdString();
}

TEST(MediaFileWriterTest, ColoursSurviveRecordingDecodingAndReencoding)
{
    const QString recorded = test::isolatedPath(QStringLiteral("colours.mp4"));
    const QImage picture = quarters();
    writeFile(recorded, MediaFileWriter::Layout::fragmented, 30, 30, [&picture](int) { return picture; });
    const std::vector<QImage> frames = test::videoFrames(recorded);
    ASSERT_FALSE(frames.empty());
    expectQuarterColours(frames.front(), "first recorded frame");
    expectQuarterColours(frames.back(), "last recorded frame");

    const auto first = videoFirstFrame(recorded, pictureSize);
    ASSERT_TRUE(first);
    expectQuarterColours(*first, "first frame as the engine decodes it");

    const QString reencoded = test::isolatedPath(QStringLiteral("colours-again.mp4"));
    VideoTranscoder::Request request;
    request.video = VideoTranscoder::Reencode{RecordingOptions::Codec::h264, pictureSize.width(),
                                              pictureSize.height(), 0.5};
    ASSERT_TRUE(VideoTranscoder::transcode(recorded, reencoded, request));
    const std::vector<QImage> again = test::videoFrames(reencoded);
    ASSERT_FALSE(again.empty());
    expectQuarterColours(again.front(), "first re-encoded frame");
    expectQuarterColours(again.back(), "last re-encoded frame");
}

TEST(MediaFileWriterTest, AFragmentedFileReadsWholeAndCutShort)
{
    // Ten pictures a second, a key frame (and so a fragment) every two seconds, six seconds.
    const QString path = test::isolatedPath(QStringLiteral("fragments.mp4"));
    std::mt19937 random(7);
    writeFile(path, MediaFileWriter::Layout::fragmented, 60, 10, [&random](int) {
        QImage noise(pictureSize, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, random());
        return noise;
    });
    const auto whole = test::probeMedia(path);
    ASSERT_TRUE(whole);
    EXPECT_NEAR(whole->duration, 6.0, 0.05);
    EXPECT_NEAR(whole->streams.front().duration, 6.0, 0.05);

    // Seeking, as the editor and the exporter do.
    const QString part = test::isolatedPath(QStringLiteral("fragments-part.mp4"));
    VideoTranscoder::Request request;
    request.timeRange = MediaTimeRange{3, 2};
    ASSERT_TRUE(VideoTranscoder::transcode(path, part, request));
    EXPECT_NEAR(test::probeMedia(part)->duration, 2.0, 0.15);

    // A crash leaves the file as it was at that moment: here, cut in the middle of a fragment.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QString cut = test::isolatedPath(QStringLiteral("fragments-cut.mp4"));
    QFile cutFile(cut);
    ASSERT_TRUE(cutFile.open(QIODevice::WriteOnly));
    cutFile.write(bytes.left(bytes.size() * 2 / 3));
    cutFile.close();
    const std::vector<double> times = test::videoPacketTimes(cut);
    ASSERT_FALSE(times.empty());
    EXPECT_GE(times.back(), 1.9) << "at least the whole first fragment plays";
    EXPECT_FALSE(test::videoFrames(cut).empty());
    EXPECT_TRUE(videoFirstFrame(cut, {}));
}

// A still screen sends its picture again now and then. It is encoded once and only lasts
// longer, but for the last time before the end. A file cut short meanwhile (a copy, as a kill
// leaves it) is repaired to end with it, shown for as long as it had been: the first picture, and
// one decoded from the picture before. The finished file has no gap.
TEST(MediaFileWriterTest, AStillPictureIsEncodedOnceAndAFileCutShortKeepsHowLongItWasShown)
{
    const QString path = test::isolatedPath(QStringLiteral("still.mp4"));
    auto writer = MediaFileWriter::create(path, MediaFileWriter::Layout::fragmented);
    ASSERT_TRUE(writer);
    ASSERT_TRUE((*writer)->addVideoInput(smallVideo(30), true));
    ASSERT_TRUE((*writer)->startWriting());
    QImage grey(pictureSize, QImage::Format_RGB32);
    grey.fill(QColor(90, 90, 90));
    const QImage still = quarters();
    const auto append = [&](const QImage& picture, MediaFileWriter::Time time) {
        ASSERT_TRUE(test::waitUntil([&] { return (*writer)->isVideoReady(); }, 10s));
        ASSERT_TRUE((*writer)->appendFrame(picture, time));
    };
    const auto heldUntil = [&]() -> qint64 {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        const auto held = VideoBoxes::heldPicture(file);
        return held ? held->shownUntil * 1000 / held->timescale : 0;
    };
    struct Cut {
        const char* name;
        std::vector<double> times;
        double end;
        QColor last;
    };
    const auto expectRepairedCopy = [&](const Cut& cut) {
        SCOPED_TRACE(cut.name);
        ASSERT_TRUE(test::waitUntil([&] { return heldUntil() == qint64(cut.end * 1000); }, 10s)) << "in milliseconds";
        const QString copy = test::isolatedPath(QStringLiteral("still-cut.mp4"));
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(path, copy));
        EXPECT_FALSE(MediaRecovery::isWholeVideo(copy)) << "the held picture is not yet in a fragment";
        ASSERT_TRUE(repairRecording(copy));
        EXPECT_TRUE(MediaRecovery::isWholeVideo(copy));
        EXPECT_EQ(test::videoPacketTimes(copy), cut.times);
        const auto repaired = test::probeMedia(copy);
        ASSERT_TRUE(repaired);
        EXPECT_NEAR(repaired->streams.at(0).duration, cut.end, 0.02);
        const auto frames = test::videoFrames(copy);
        ASSERT_FALSE(frames.empty());
        const QColor seen = frames.back().pixelColor(frames.back().width() / 4, frames.back().height() / 4);
        EXPECT_NEAR(seen.red(), cut.last.red(), 8);
        EXPECT_NEAR(seen.green(), cut.last.green(), 8);
        EXPECT_NEAR(seen.blue(), cut.last.blue(), 8);
    };

    append(still, 0s);
    for (const auto time : {1500ms, 2500ms})
        append(still, time);
    expectRepairedCopy({"the first picture", {0.0}, 2.5, quarterColours[0]});
    append(grey, 3s);
    for (const auto time : {4s, 5s})
        append(grey, time);
    expectRepairedCopy({"a picture decoded from the one before", {0.0, 3.0}, 5.0, grey.pixelColor(0, 0)});

    for (int second = 6; second < 10; ++second)
        append(grey, std::chrono::seconds(second));
    (*writer)->finishWriting(10s);
    ASSERT_EQ((*writer)->status(), MediaFileWriter::Status::completed) << (*writer)->errorDescription().toStdString();
    EXPECT_TRUE(MediaRecovery::isWholeVideo(path)) << "nothing held is left";
    EXPECT_EQ(test::videoPacketTimes(path), (std::vector<double>{0.0, 3.0, 9.0}))
        << "shown again last, a picture is encoded again where it was";
    const auto finished = test::probeMedia(path);
    ASSERT_TRUE(finished);
    EXPECT_NEAR(finished->streams.at(0).duration, 10.0, 0.02);
}

// A kill can come at any moment. Every state a recording's file passes through once a still
// picture is held, as it stands at each of the writer's writes, is one the next start settles
// into a playable video that holds the picture held last: through the end of a screen still
// since the start, and through a change and the end after it.
TEST(MediaFileWriterTest, AFileKilledAnywhereKeepsThePictureItHeld)
{
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed, then still" : "still since the start");
        const QString path = test::isolatedPath(QStringLiteral("killed-%1.mp4").arg(changed));
        const QString copy = test::isolatedPath(QStringLiteral("killed-copy.mp4"));
        // When the picture held last was first shown, in seconds; the file is watched from then on.
        std::atomic<double> heldFrom = -1;
        int states = 0;
        QStringList lost;
        MediaFileWriter::Overflow watched;
        watched.hasRoom = [&](const QString& at, qint64) {
            if (const double from = heldFrom; from >= 0) {
                ++states;
                QFile::remove(copy);
                if (!QFile::copy(at, copy) || !MediaRecovery::settleRecording(copy, repairRecording)
                    || test::videoPacketTimes(copy).empty() || test::videoPacketTimes(copy).back() < from)
                    lost.append(QStringLiteral("%1 bytes, held from %2 s").arg(QFileInfo(at).size()).arg(from));
            }
            return true;
        };
        auto writer = MediaFileWriter::create(path, MediaFileWriter::Layout::fragmented, {}, watched);
        ASSERT_TRUE(writer);
        ASSERT_TRUE((*writer)->addVideoInput(smallVideo(30), true));
        ASSERT_TRUE((*writer)->startWriting());
        const auto show = [&](const QImage& picture, MediaFileWriter::Time from, MediaFileWriter::Time until) {
            for (const auto time : {from, until}) {
                ASSERT_TRUE(test::waitUntil([&] { return (*writer)->isVideoReady(); }, 10s));
                ASSERT_TRUE((*writer)->appendFrame(picture, time));
            }
            const auto heldUntil = [&] {
                QFile file(path);
                const auto held = file.open(QIODevice::ReadOnly) ? VideoBoxes::heldPicture(file) : std::nullopt;
                return held && held->shownUntil == qint64(held->timescale) * until.count() / 1'000'000'000;
            };
            ASSERT_TRUE(test::waitUntil(heldUntil, 10s));
            heldFrom = std::chrono::duration<double>(from).count();
        };
        // A picture sent again is the same image, as a still screen sends it.
        show(quarters(), 0s, 1s);
        QImage grey(pictureSize, QImage::Format_RGB32);
        grey.fill(QColor(90, 90, 90));
        if (changed)
            show(grey, 2s, 3s);
        (*writer)->finishWriting(changed ? 4s : 2s);
        ASSERT_EQ((*writer)->status(), MediaFileWriter::Status::completed) << (*writer)->errorDescription().toStdString();
        EXPECT_GT(states, 0);
        EXPECT_TRUE(lost.isEmpty()) << lost.join(QStringLiteral("; ")).toStdString();
    }
}

// A screen still from the start ends with a copy of its key frame that the writer makes itself;
// every decoder must read it, as the picture it repeats, at every size and with the settings of
// both a live recording and a re-encoding.
TEST(MediaFileWriterTest, AStillFirstPictureShownAgainLastDecodesStrictlyAsItself)
{
    struct Case {
        QSize size;
        bool realTime;
    };
    for (const Case& c : {Case{pictureSize, true}, Case{QSize(1600, 900), true}, Case{pictureSize, false}}) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " live " << c.realTime);
        const QString path = test::isolatedPath(QStringLiteral("still-%1-%2.mp4").arg(c.size.width()).arg(c.realTime));
        auto writer = MediaFileWriter::create(path, MediaFileWriter::Layout::fragmented);
        ASSERT_TRUE(writer);
        ASSERT_TRUE((*writer)->addVideoInput(
            EncoderSettings::video(RecordingOptions::Codec::h264, c.size.width(), c.size.height(), 30, 0.1), c.realTime));
        ASSERT_TRUE((*writer)->startWriting());
        const QImage still = quarters().scaled(c.size);
        for (const auto time : {0s, 1s, 2s}) {
            ASSERT_TRUE(test::waitUntil([&] { return (*writer)->isVideoReady(); }, 10s));
            ASSERT_TRUE((*writer)->appendFrame(still, time));
        }
        (*writer)->finishWriting(3s);
        ASSERT_EQ((*writer)->status(), MediaFileWriter::Status::completed) << (*writer)->errorDescription().toStdString();
        EXPECT_EQ(test::videoPacketTimes(path), (std::vector<double>{0.0, 2.0}));
        EXPECT_TRUE(test::makeMedia({QStringLiteral("-err_detect"), QStringLiteral("explode"), QStringLiteral("-xerror"),
                                     QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("null"),
                                     QStringLiteral("-")}))
            << "decoded with every check on";
        const auto frames = test::videoFrames(path);
        ASSERT_GE(frames.size(), 2u);
        expectQuarterColours(frames.front(), "the first picture");
        expectQuarterColours(frames.back(), "the last picture");
        EXPECT_EQ(frames.back(), frames.front()) << "the copy shows the key frame exactly";
    }
}

TEST(MediaFileWriterTest, SoundIsEncodedAheadOfPicturesWaitingForTheEncoder)
{
    // A machine too busy for the pictures: far more of them wait than a recording lets queue.
    constexpr int fps = 30;
    constexpr int waitingPictures = 20;
    constexpr int blockFrames = 480;
    const QString path = test::isolatedPath(QStringLiteral("busy.mp4"));
    auto writer = MediaFileWriter::create(path, MediaFileWriter::Layout::fragmented);
    ASSERT_TRUE(writer);
    ASSERT_TRUE((*writer)->addVideoInput(
        EncoderSettings::video(RecordingOptions::Codec::h264, 1920, 1080, fps, 0.1), true));
    const auto input = (*writer)->addAudioInput(EncoderSettings::aac(2));
    ASSERT_TRUE(input);
    ASSERT_TRUE((*writer)->startWriting());

    std::mt19937 random(11);
    std::vector<QImage> pictures;
    for (int k = 0; k < 4; ++k) {
        QImage noise(1920, 1080, QImage::Format_RGB32);
        auto* pixels = reinterpret_cast<quint32*>(noise.bits());
        std::generate(pixels, pixels + noise.width() * noise.height(), std::ref(random));
        pictures.push_back(noise);
    }
    const auto frameTime = [](int k) { return MediaFileWriter::Time(int64_t(k) * 1'000'000'000 / fps); };
    for (int k = 0; k < waitingPictures; ++k)
        ASSERT_TRUE((*writer)->appendFrame(pictures[std::size_t(k) % pictures.size()], frameTime(k)));

    // Sound until its own queue is full, as the audio server's blocks keep coming.
    const std::vector<float> block(std::size_t(blockFrames) * 2, 0.25f);
    int blocks = 0;
    for (; (*writer)->isAudioReady(*input); ++blocks)
        ASSERT_TRUE((*writer)->appendAudio(*input, block.data(), blockFrames,
                                           MediaFileWriter::Time(int64_t(blocks) * 10'000'000)));
    ASSERT_GT(blocks, 0);
    ASSERT_TRUE(test::waitUntil([&] { return (*writer)->isAudioReady(*input); }, 20s));
    EXPECT_FALSE((*writer)->isVideoReady()) << "the sound waited until the pictures were encoded";

    (*writer)->finishWriting(frameTime(waitingPictures));
    ASSERT_EQ((*writer)->status(), MediaFileWriter::Status::completed) << (*writer)->errorDescription().toStdString();
    const auto probed = test::probeMedia(path);
    ASSERT_TRUE(probed);
    EXPECT_EQ(probed->count(QStringLiteral("video")), 1);
    EXPECT_EQ(probed->count(QStringLiteral("audio")), 1);
}

TEST(MediaFileWriterTest, AWriterThatNeverBeganLeavesNoFile)
{
    struct Case {
        const char* name;
        std::function<void(MediaFileWriter&)> failingStep;
    };
    const Case cases[] = {
        {"the encoder refuses the picture size",
         [](MediaFileWriter& writer) {
             VideoEncoderSettings settings = smallVideo(30);
             settings.width = 0;
             EXPECT_FALSE(writer.addVideoInput(settings, true));
         }},
        {"the sound encoder refuses the rate",
         [](MediaFileWriter& writer) {
             ASSERT_TRUE(writer.addVideoInput(smallVideo(30), true));
             AudioEncoderSettings settings = EncoderSettings::aac(2);
             settings.sampleRate = 1234;
             EXPECT_FALSE(writer.addAudioInput(settings));
         }},
        {"the file cannot begin without a track", [](MediaFileWriter& writer) { EXPECT_FALSE(writer.startWriting()); }},
    };
    for (const Case& c : cases) {
        const QString path = test::isolatedPath(QStringLiteral("unstarted.mp4"));
        {
            auto writer = MediaFileWriter::create(path, MediaFileWriter::Layout::fragmented);
            ASSERT_TRUE(writer) << c.name;
            ASSERT_TRUE(QFile::exists(path)) << c.name;
            c.failingStep(**writer);
        }
        EXPECT_FALSE(QFile::exists(path)) << c.name;
    }
}

// A recording, a GIF or an export made in the user's folder is the user's file and follows the
// umask, as any program's would; in the private media folder it stays owner-only, whatever the
// umask.
TEST(MediaFileWriterTest, NewFilesFollowTheUmaskOutsideThePrivateFolders)
{
    const auto media = HistoryPersistence::privateMediaFolder();
    ASSERT_TRUE(media);
    const QString users = test::isolatedPath(QStringLiteral("Desktop"));
    ASSERT_TRUE(QDir().mkpath(users));
    const struct {
        mode_t umask;
        mode_t usersMode;
    } cases[] = {{022, 0644}, {002, 0664}, {077, 0600}};
    for (const auto& c : cases) {
        test::UmaskScope umask(c.umask);
        for (const auto& [folder, expected] : {std::pair(users, c.usersMode), std::pair(*media, mode_t(0600))}) {
            SCOPED_TRACE(QStringLiteral("umask %1 in %2").arg(c.umask, 3, 8).arg(folder).toStdString());
            const QString video = folder + QStringLiteral("/Recording %1.mp4").arg(c.umask);
            writeFile(video, MediaFileWriter::Layout::fragmented, 3, 30, [](int) { return quarters(); });
            EXPECT_EQ(modeOf(video), expected);
            const QString gif = folder + QStringLiteral("/Recording %1.gif").arg(c.umask);
            ASSERT_TRUE(GIFExporter::exportVideo(video, gif, 10, 0));
            EXPECT_EQ(modeOf(gif), expected);
            VideoExport job;
            job.source = video;
            job.destination = folder + QStringLiteral("/Export %1.mp4").arg(c.umask);
            job.mp4Size = pictureSize;
            ASSERT_TRUE(job.run({}));
            EXPECT_EQ(modeOf(job.destination), expected);
        }
    }
    EXPECT_EQ(modeOf(*media), 0700u);
}

} // namespace
} // namespace pelmot
