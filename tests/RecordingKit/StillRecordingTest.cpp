// ctest-labels: gui
// A recording's picture at any time is its last sample at or before that time, however a part of
// it is taken out: the editor's exports of a range that starts inside a sample, and a picture taken
// at a time. The recordings are written as the recorder writes them, by its own file writer.
#include "RecordingKit/EncoderSettings.h"
#include "RecordingKit/MediaFileWriter.h"
#include "RecordingKit/VideoEditor.h"
#include "RecordingKit/VideoEditorController.h"
#include "RecordingKit/VideoFirstFrame.h"
#include "RecordingKit/VideoTrimBar.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace pelmot {
namespace {

using namespace std::chrono_literals;

// Colours far from grey and from each other, in quarters, so that a grey or a wrong picture shows
// in every one of them.
QImage quarters(QSize size, const std::array<QColor, 4>& colours)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int halfWidth = size.width() / 2;
    const int halfHeight = size.height() / 2;
    for (int quarter = 0; quarter < 4; ++quarter)
        painter.fillRect((quarter % 2) * halfWidth, (quarter / 2) * halfHeight, halfWidth, halfHeight,
                         colours[std::size_t(quarter)]);
    return image;
}

const std::array<QColor, 4> firstColours{QColor(220, 30, 30), QColor(30, 200, 60), QColor(40, 60, 220),
                                         QColor(240, 220, 40)};
const std::array<QColor, 4> secondColours{QColor(240, 220, 40), QColor(40, 60, 220), QColor(30, 200, 60),
                                          QColor(220, 30, 30)};

// Within a codec's tolerance of the picture drawn with `colours`, at each quarter's centre.
void expectPicture(const QImage& seen, const std::array<QColor, 4>& colours, const std::string& what)
{
    ASSERT_FALSE(seen.isNull()) << what;
    constexpr int tolerance = 12;
    for (int quarter = 0; quarter < 4; ++quarter) {
        const QColor read = seen.pixelColor(seen.width() * (1 + 2 * (quarter % 2)) / 4,
                                            seen.height() * (1 + 2 * (quarter / 2)) / 4);
        const QColor& drawn = colours[std::size_t(quarter)];
        EXPECT_NEAR(read.red(), drawn.red(), tolerance) << what << ", quarter " << quarter;
        EXPECT_NEAR(read.green(), drawn.green(), tolerance) << what << ", quarter " << quarter;
        EXPECT_NEAR(read.blue(), drawn.blue(), tolerance) << what << ", quarter " << quarter;
    }
}

struct Sample {
    const QImage* picture;
    std::chrono::milliseconds time;
};

// A recording as the recorder writes it: each picture as the screen sends it, the same one again
// now and then while the screen stays still.
QString record(const QString& path, QSize size, const std::vector<Sample>& samples, std::chrono::milliseconds end)
{
    QDir().mkpath(QFileInfo(path).path());
    auto writer = MediaFileWriter::create(path, MediaFileWriter::Layout::fragmented);
    EXPECT_TRUE(writer);
    if (!writer)
        return path;
    const auto settings = EncoderSettings::video(RecordingOptions::Codec::h264, size.width(), size.height(), 30, 0.1);
    EXPECT_TRUE((*writer)->addVideoInput(settings, true));
    EXPECT_TRUE((*writer)->startWriting());
    for (const Sample& sample : samples) {
        EXPECT_TRUE(test::waitUntil([&] { return (*writer)->isVideoReady(); }, 10s));
        EXPECT_TRUE((*writer)->appendFrame(*sample.picture, sample.time));
    }
    (*writer)->finishWriting(end);
    EXPECT_EQ((*writer)->status(), MediaFileWriter::Status::completed);
    return path;
}

class StillRecordingTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (VideoEditorController* editor : VideoEditor::controllers())
            editor->close();
        test::waitUntil([] { return VideoEditor::controllers().isEmpty(); });
    }
};

// A still screen recorded for six seconds holds two samples; the range begins inside the first.
TEST_F(StillRecordingTest, EveryExportOfARangeFromInsideASampleShowsItsPicture)
{
    const QImage still = quarters(QSize(1280, 720), firstColours);
    const QString file =
        record(test::isolatedPath(QStringLiteral("still/Recording.mp4")), still.size(),
               {{&still, 0ms}, {&still, 1500ms}, {&still, 3000ms}, {&still, 4500ms}, {&still, 6140ms}}, 6200ms);
    ASSERT_EQ(test::videoPacketTimes(file), (std::vector<double>{0.0, 6.14}));

    VideoEditor::open(QUrl::fromLocalFile(file), {}, {});
    VideoEditorController* editor = VideoEditor::controllers().back();
    // The source's size arrives in the background; the estimate shows once it has.
    auto* estimate = editor->findChild<QLabel*>(QStringLiteral("estimateLabel"));
    ASSERT_TRUE(test::waitUntil([&] { return !estimate->text().isEmpty(); }));
    editor->trim();
    editor->findChild<VideoTrimBar*>(QStringLiteral("trimBar"))->setTrim(2, 5);
    editor->trim();
    const auto choose = [&](const char* popup, int index) {
        editor->findChild<QComboBox*>(QLatin1String(popup))->setCurrentIndex(index);
    };

    struct Export {
        const char* name;
        int format;
        int resolution;
        int quality;
        QString saveAs;
        QSize size;
    };
    const QString folder = QFileInfo(file).path();
    // Saving replaces the source, so it comes last.
    for (const Export& job :
         {Export{"MP4 at 480p, low quality", 0, 3, 2, folder + QStringLiteral("/small.mp4"), {852, 480}},
          Export{"GIF, 640 wide at 10 fps", 1, 0, 0, folder + QStringLiteral("/clip.gif"), {640, 360}},
          Export{"Save", 0, 0, 0, {}, {1280, 720}}}) {
        SCOPED_TRACE(job.name);
        choose("formatPopup", job.format);
        choose("resolutionPopup", job.resolution);
        choose("qualityPopup", job.quality);
        choose("fpsPopup", 0);
        choose("gifWidthPopup", 3);
        const QString output = job.saveAs.isEmpty() ? file : job.saveAs;
        if (job.saveAs.isEmpty()) {
            editor->save();
        } else {
            editor->chooseDestination = [&](QWidget*, const QString&, VideoEditorController::Format) { return output; };
            editor->saveAs();
        }
        ASSERT_TRUE(test::waitUntil([&] { return !editor->isExporting(); }, 60s));
        const auto probed = test::probeMedia(output);
        ASSERT_TRUE(probed);
        EXPECT_NEAR(probed->duration, 3.0, 0.1);
        EXPECT_EQ(QSize(probed->streams.front().width, probed->streams.front().height), job.size);
        const std::vector<QImage> frames = test::videoFrames(output);
        ASSERT_FALSE(frames.empty());
        for (std::size_t i = 0; i < frames.size(); ++i)
            expectPicture(frames[i], firstColours, "frame " + std::to_string(i));
        // What the history and the editor show of a saved video.
        if (job.format == 0)
            expectPicture(videoFirstFrame(output, {320, 180}).value_or(QImage()), firstColours, "first frame");
    }
}

// The screen changes once, at 4 s: every time before shows the first picture, every later one the
// second, and a time past the end the last.
TEST_F(StillRecordingTest, APictureTakenAtATimeIsTheOneShownThen)
{
    const QSize size(320, 180);
    const QImage first = quarters(size, firstColours);
    const QImage second = quarters(size, secondColours);
    const QString file =
        record(test::isolatedPath(QStringLiteral("changing.mp4")), size,
               {{&first, 0ms}, {&first, 1500ms}, {&first, 3000ms}, {&second, 4000ms}, {&second, 5000ms}}, 6000ms);
    const std::vector<double> times = test::videoPacketTimes(file);
    ASSERT_NE(std::ranges::find(times, 4.0), times.end()) << "the change is a sample of its own";
    struct Taken {
        double seconds;
        const std::array<QColor, 4>& colours;
    };
    for (const Taken& taken : {Taken{0, firstColours}, Taken{0.5, firstColours}, Taken{2, firstColours},
                               Taken{3.99, firstColours}, Taken{4, secondColours}, Taken{5.5, secondColours},
                               Taken{60, secondColours}})
        expectPicture(videoFrame(file, size, taken.seconds).value_or(QImage()), taken.colours,
                      "at " + std::to_string(taken.seconds) + " s");
    expectPicture(videoFirstFrame(file, size).value_or(QImage()), firstColours, "the first frame");
}

} // namespace
} // namespace pelmot
