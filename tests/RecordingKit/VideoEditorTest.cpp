// ctest-labels: gui
// The video editor window on clips ffmpeg makes at test time, exported for real.
#include "CaptureKit/CaptureSettings.h"
#include "CaptureKit/GIFEncoder.h"
#include "Platform/Defaults.h"
#include "Platform/PrivateFolders.h"
#include "RecordingKit/VideoEditor.h"
#include "RecordingKit/VideoEditorController.h"
#include "RecordingKit/VideoPlayerProcess.h"
#include "RecordingKit/VideoStage.h"
#include "RecordingKit/VideoTimeline.h"
#include "RecordingKit/VideoTrimBar.h"
#include "support/ChildProcesses.h"
#include "support/EnglishTexts.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"
#include "support/WithoutIconTheme.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace pelmot {
namespace {

// Each caller passes a folder of its own, because the clip is called Recording.mp4 in every one of
// them. The clip is four seconds of 320x240 H.264 at 15 frames a second with a sine tone, and the
// tests count on all of that: 4 is the far end a seek stops at, a trim from 1 to 3 is half the
// video, and the tone is the audio that muting takes away. A failing ffmpeg is recorded as a test
// failure, but the path is still returned.
QString makeClip(const QString& folder)
{
    QDir().mkpath(test::isolatedPath(folder));
    const QString file = test::isolatedPath(folder + QStringLiteral("/Recording.mp4"));
    EXPECT_TRUE(test::makeMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("testsrc=size=320x240:rate=15:duration=4"), QStringLiteral("-f"),
                                 QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=frequency=440:duration=4"), QStringLiteral("-c:v"),
                                 QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                                 QStringLiteral("-shortest"), file}));
    return file;
}

// Red for half a second, green for a second, blue for half a second, written as a recording's GIF is.
QString makeGIF(const QString& folder)
{
    QDir().mkpath(test::isolatedPath(folder));
    const QString file = test::isolatedPath(folder + QStringLiteral("/Recording.gif"));
    auto encoder = GIFEncoder::create(file);
    EXPECT_TRUE(encoder);
    // An ASSERT macro returns without a value, so it cannot stand in a function that returns a
    // QString. The EXPECT above records the failure and this check keeps the missing encoder from
    // being used.
    if (!encoder)
        return file;
    // The delays add up to the times the GIF test relies on: red from 0 to 0.5 s, green from 0.5
    // to 1.5 s, blue from 1.5 to 2 s.
    for (const auto& [colour, delay] : {std::pair{Qt::red, 0.5}, std::pair{Qt::green, 1.0}, std::pair{Qt::blue, 0.5}}) {
        QImage frame(160, 120, QImage::Format_RGB32);
        frame.fill(colour);
        EXPECT_TRUE(encoder->addFrame(frame, delay));
    }
    EXPECT_TRUE(encoder->finish());
    return file;
}

// The colour in the middle of the player's latest picture.
QColor shownColour(const VideoStage* stage)
{
    // The stage has no player until its first frame has shown, so a caller must know that player()
    // is not null before asking for the colour. A player without a picture yet gives an invalid
    // colour, which near() matches with nothing.
    const QImage& picture = stage->player()->picture();
    return picture.isNull() ? QColor() : picture.pixelColor(picture.rect().center());
}

// Every channel must lie less than 40 from the wanted one, which leaves room for what decoding
// does to a colour. Against green, (30, 230, 10) is off by 30, 25 and 10 and matches, while (0,
// 215, 0) is off by exactly 40 and does not.
bool near(const QColor& colour, Qt::GlobalColor expected)
{
    const QColor wanted(expected);
    return colour.isValid() && std::abs(colour.red() - wanted.red()) < 40 && std::abs(colour.green() - wanted.green()) < 40
        && std::abs(colour.blue() - wanted.blue()) < 40;
}

// Editors live in the list behind VideoEditor::controllers(), not in the fixture, so the list
// outlasts a test unless it is emptied. The fixture opens editors, reaches their controls by
// object name and collects the addresses they report as saved.
class VideoEditorTest : public ::testing::Test {
protected:
    // Tests count the open editors and take the last one as their own, so each must start from an
    // empty list. Closing here also ends the editors while the fixture is still alive, which
    // matters because their save callbacks append to its member.
    void TearDown() override
    {
        for (VideoEditorController* editor : VideoEditor::controllers())
            editor->close();
        test::waitUntil([] { return VideoEditor::controllers().isEmpty(); });
    }

    // Opens an editor whose saves land in saved, and returns once the source has been read. The
    // file must have no editor open yet: a second open of the same file adds no window and drops
    // the new callbacks, so the last controller could belong to another file. Tests that look at
    // what happens during loading call VideoEditor::open themselves, since the wait here runs the
    // event loop.
    VideoEditorController* openEditor(const QString& file)
    {
        VideoEditor::open(QUrl::fromLocalFile(file), [this](const QUrl& url) { saved << url; }, {});
        VideoEditorController* editor = VideoEditor::controllers().back();
        // The source information arrives in the background; the estimate shows once it has.
        EXPECT_TRUE(test::waitUntil([&] { return !text(editor, "estimateLabel").isEmpty(); }));
        return editor;
    }

    // The name is the object name the editor gives its label. The result of the search is used
    // unchecked, so a renamed label crashes the test instead of failing it.
    static QString text(VideoEditorController* editor, const char* name)
    {
        return editor->findChild<QLabel*>(QLatin1String(name))->text();
    }

    // Goes through the combo box as a user's choice would, so the editor reacts to the change of
    // index. In formatPopup the tests use 0 for MP4 and 1 for GIF.
    static void choose(VideoEditorController* editor, const char* popup, int index)
    {
        editor->findChild<QComboBox*>(QLatin1String(popup))->setCurrentIndex(index);
    }

    // True means only that no export is running: it says nothing of success, and it is true at
    // once if none was started. Callers therefore go on to check saved, the alerts or the written
    // file. The limit is a minute, since real encoding runs behind it.
    static bool finishExport(VideoEditorController* editor)
    {
        return test::waitUntil([&] { return !editor->isExporting(); }, std::chrono::seconds(60));
    }

    // Addresses in the order the saves finished. GoogleTest builds a new fixture for each test, so
    // the list starts empty; a test that saves repeatedly either clears it or looks at its last
    // entry.
    QList<QUrl> saved;
};

// 59.96 is the case that shows the order of steps. Rounded to tenths first it is 60.0, which
// splits into 1:00.0; split first it would keep 0 minutes and print 0:60.0. Negative times count
// as zero, and there is no hours field, so 3725.5 s is 62 minutes and 5.5 s.
TEST(VideoTrimBarTest, ClockRoundsBeforeSplittingMinutes)
{
    const std::pair<double, const char*> cases[] = {
        {0, "0:00.0"}, {-3, "0:00.0"}, {75.5, "1:15.5"}, {3725.5, "62:05.5"}, {59.96, "1:00.0"}, {119.99, "2:00.0"},
    };
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ(VideoTrimBar::clock(seconds), QLatin1String(expected)) << seconds;
}

// trimRange() is empty whenever the trim covers the whole duration, so callers can tell an
// untouched video from a cut one without comparing times.
TEST(VideoTrimBarTest, OnlyATrimThatCutsSomethingIsARange)
{
    VideoTrimBar bar;
    bar.setDuration(4);
    EXPECT_FALSE(bar.trimRange()) << "a new video is whole";
    bar.setTrim(0, 4);
    EXPECT_FALSE(bar.trimRange());
    bar.setTrim(1, 4);
    ASSERT_TRUE(bar.trimRange());
    EXPECT_DOUBLE_EQ(bar.trimRange()->start, 1);
    EXPECT_DOUBLE_EQ(bar.trimRange()->end(), 4) << "moving the start keeps the full end";
    // The end, 2, lies before the start, 3, and is pulled up to it. The result is a range of no
    // length at 3, still a range and not an empty answer.
    bar.setTrim(3, 2);
    ASSERT_TRUE(bar.trimRange());
    EXPECT_DOUBLE_EQ(bar.trimRange()->duration, 0) << "the end never passes before the start";
    // The duration is the same 4 as before, and the trim must go all the same: a reload may bring
    // a file of equal length.
    bar.setDuration(4);
    EXPECT_FALSE(bar.trimRange()) << "a reloaded video carries no trim";
}

// Both the decimal mark and the unit follow the language. English comes last in the list, so it is
// the language in force when the loop is done.
TEST(VideoTrimBarTest, TheFieldsWriteSecondsInTheInterfaceLanguage)
{
    const struct {
        AppLanguage language;
        const char* start;
    } cases[] = {{AppLanguage::uk, "2,0 с"}, {AppLanguage::en, "2.0 s"}};
    for (const auto& c : cases) {
        L10n::setLanguage(c.language);
        // Built anew after each change of language, so the fields take their format from the
        // language just set.
        VideoTrimBar bar;
        bar.setDuration(4);
        bar.setTrim(2, 4);
        // Children are found in the order they were added to the bar, so the first spin box is the
        // one for the start, here set to 2.
        const auto fields = bar.findChildren<QDoubleSpinBox*>();
        ASSERT_FALSE(fields.isEmpty());
        EXPECT_EQ(fields.front()->text(), QString::fromUtf8(c.start));
    }
}

// An editor is identified by its file. The callbacks given when it was opened stay with it, even
// when the same file is opened again with others.
TEST_F(VideoEditorTest, OneWindowPerFileKeepingItsFirstCallbacks)
{
    const QString file = makeClip(QStringLiteral("one-window"));
    int firstCalls = 0;
    VideoEditor::open(QUrl::fromLocalFile(file), [&](const QUrl&) { ++firstCalls; }, {});
    VideoEditor::open(QUrl::fromLocalFile(file), [&](const QUrl&) { ADD_FAILURE() << "second callbacks dropped"; },
                      {});
    ASSERT_EQ(VideoEditor::controllers().size(), 1);
    VideoEditorController* editor = VideoEditor::controllers().front();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Video Editor — Recording.mp4"));
    // isVisibleTo asks whether the button would show inside its editor, so the answer does not
    // depend on what the desktop has done with the window so far.
    EXPECT_FALSE(editor->findChild<QPushButton*>(QStringLiteral("uploadButton"))->isVisibleTo(editor))
        << "no upload callback, no Upload button";

    const QString other = makeClip(QStringLiteral("other-window"));
    VideoEditor::open(QUrl::fromLocalFile(other), {}, {});
    EXPECT_EQ(VideoEditor::controllers().size(), 2);

    // The list is checked on the very next line, with no event loop in between, so the editor must
    // leave it during close() itself and not when it is later destroyed. Otherwise opening the
    // file again could find the closing window.
    editor->close();
    EXPECT_EQ(VideoEditor::controllers().size(), 1) << "a closed editor leaves the list";
    VideoEditor::open(QUrl::fromLocalFile(file), [](const QUrl&) {}, {});
    EXPECT_EQ(VideoEditor::controllers().size(), 2) << "reopening after closing makes a new editor";
}

// On a desktop without an icon theme Trim and Upload still show their symbols.
TEST_F(VideoEditorTest, TrimAndUploadDrawTheirSymbolsWithoutAnIconTheme)
{
    // Made before the editor opens and kept to the end of the test, so the buttons are both built
    // and drawn while no theme is there.
    const test::WithoutIconTheme noTheme;
    const QString file = makeClip(QStringLiteral("symbols"));
    // Upload needs a callback here, because an editor without one does not show that button.
    VideoEditor::open(QUrl::fromLocalFile(file), {}, [](QUrl) -> QCoro::Task<bool> { co_return true; });
    VideoEditorController* editor = VideoEditor::controllers().back();
    for (const char* name : {"trimButton", "uploadButton"}) {
        const auto* button = editor->findChild<QPushButton*>(QLatin1String(name));
        ASSERT_TRUE(button) << name;
        EXPECT_FALSE(button->icon().pixmap(16).isNull()) << name;
    }
}

// The estimate is compared as text, so each step proves only that it changed. The steps run in a
// fixed order, each measured against the one before: whole, then muted, then muted and trimmed to
// half.
TEST_F(VideoEditorTest, TrimAndOptionsChangeTheLabelAndEstimate)
{
    VideoEditorController* editor = openEditor(makeClip(QStringLiteral("trim")));
    EXPECT_EQ(text(editor, "rangeLabel"), QStringLiteral("Whole video"));
    const QString whole = text(editor, "estimateLabel");
    EXPECT_TRUE(whole.startsWith(QStringLiteral("≈ "))) << whole.toStdString();

    editor->findChild<QCheckBox*>(QStringLiteral("muteCheckbox"))->setChecked(true);
    const QString muted = text(editor, "estimateLabel");
    EXPECT_NE(muted, whole) << "muting drops the audio from the estimate";

    // trim() switches trimming on and, when called again, off. The handles are set between the two
    // calls, as a user would move them.
    editor->trim();
    editor->findChild<VideoTrimBar*>(QStringLiteral("trimBar"))->setTrim(1, 3);
    editor->trim();
    EXPECT_EQ(text(editor, "rangeLabel"), QStringLiteral("0:01.0 – 0:03.0"));
    EXPECT_NE(text(editor, "estimateLabel"), muted) << "half the video, a smaller estimate";

    choose(editor, "formatPopup", 1);
    EXPECT_TRUE(editor->findChild<QComboBox*>(QStringLiteral("fpsPopup"))->isVisibleTo(editor));
    EXPECT_EQ(editor->findChild<QComboBox*>(QStringLiteral("fpsPopup"))->currentText(), QStringLiteral("15 fps"));
    EXPECT_EQ(editor->findChild<QComboBox*>(QStringLiteral("gifWidthPopup"))->currentText(),
              QStringLiteral("960 px wide"));
    // The mute box belongs to video only, as a GIF carries no sound.
    EXPECT_FALSE(editor->findChild<QCheckBox*>(QStringLiteral("muteCheckbox"))->isVisibleTo(editor));
}

// Each control gets at least the width its size hint asks for, at a window of 900x620, in both
// languages and both formats. Trimming is not switched on, but a trim is set, so the range label
// carries its longer text with two times in it.
TEST_F(VideoEditorTest, EveryControlShowsItsWholeTextAtTheFirstWidthInBothLanguages)
{
    const QString file = makeClip(QStringLiteral("widths"));
    for (const AppLanguage language : {AppLanguage::uk, AppLanguage::en}) {
        L10n::setLanguage(language);
        VideoEditorController* editor = openEditor(file);
        editor->resize(900, 620);
        editor->findChild<VideoTrimBar*>(QStringLiteral("trimBar"))->setTrim(1, 3);
        for (const int format : {0, 1}) {
            choose(editor, "formatPopup", format);
            // Choosing a format shows and hides controls, and a layout normally settles only when
            // the event loop runs. Activating it gives every control its new width before the
            // measuring starts.
            editor->layout()->activate();
            for (QWidget* control : editor->findChildren<QWidget*>()) {
                const bool worded = qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractButton*>(control)
                    || qobject_cast<QLabel*>(control) || qobject_cast<QAbstractSpinBox*>(control);
                // Controls that the chosen format hides keep whatever width they last had, so only
                // visible ones are measured.
                if (worded && control->isVisible())
                    EXPECT_GE(control->width(), control->sizeHint().width())
                        << AppLanguageInfo::rawValue(language).toStdString() << " format " << format << ": "
                        << control->objectName().toStdString() << " "
                        << control->property("text").toString().toStdString()
                        << control->property("currentText").toString().toStdString();
            }
        }
        // The next round opens the same file. Were this editor still in the list, no new window
        // would be made, and the controls built in the earlier language would be measured again.
        editor->close();
        ASSERT_TRUE(test::waitUntil([] { return VideoEditor::controllers().isEmpty(); }));
    }
}

// Where on the timeline a time lies, and where a trim handle is grabbed, in the widget's pixels.
double timelineX(const VideoTimeline* timeline, double fraction) { return 10 + (timeline->width() - 20) * fraction; }

// The clip is four seconds long, so a fraction of the timeline times 4 is a time. On a timeline
// 820 pixels wide the 10-pixel margins leave 800 for the video: three quarters lies at x = 610 and
// means 3 s, and one pixel is 0.005 s, well inside the tolerance of 0.05.
TEST_F(VideoEditorTest, TheTimelineSeeksAndItsHandlesTrim)
{
    VideoEditorController* editor = openEditor(makeClip(QStringLiteral("timeline")));
    auto* timeline = editor->findChild<VideoTimeline*>(QStringLiteral("timeline"));
    ASSERT_TRUE(timeline);
    editor->seek(2);
    EXPECT_DOUBLE_EQ(editor->playheadPosition(), 2);
    EXPECT_DOUBLE_EQ(timeline->position(), 2);
    EXPECT_EQ(text(editor, "timeLabel"), QStringLiteral("0:02.0 / 0:04.0"));
    editor->seek(9);
    EXPECT_DOUBLE_EQ(editor->playheadPosition(), 4) << "no seek past the end";

    const int y = timeline->height() / 2;
    QTest::mouseClick(timeline, Qt::LeftButton, {}, QPoint(qRound(timelineX(timeline, 0.75)), y));
    EXPECT_NEAR(editor->playheadPosition(), 3, 0.05) << "a click seeks";
    const QString whole = text(editor, "estimateLabel");

    // The handles lie just outside the part they mark, hence 5 pixels to the left for the start
    // and 5 to the right for the end. Here the same drag is made before trimming is on, to show
    // that it sets no range.
    QTest::mousePress(timeline, Qt::LeftButton, {}, QPoint(qRound(timelineX(timeline, 0) - 5), y));
    QTest::mouseRelease(timeline, Qt::LeftButton, {}, QPoint(qRound(timelineX(timeline, 0.25) - 5), y));
    EXPECT_FALSE(editor->trimRange()) << "no handles to drag outside trimming: that press seeks";

    editor->trim();
    // Press and release carry the same offset of 5 pixels, so the handle moves by exactly a
    // quarter of the timeline and the start lands on 1 s. The offset at the point of grabbing must
    // not count as part of the drag.
    QTest::mousePress(timeline, Qt::LeftButton, {}, QPoint(qRound(timelineX(timeline, 0) - 5), y));
    QTest::mouseMove(timeline, QPoint(qRound(timelineX(timeline, 0.125) - 5), y));
    QTest::mouseRelease(timeline, Qt::LeftButton, {}, QPoint(qRound(timelineX(timeline, 0.25) - 5), y));
    QTest::mousePress(timeline, Qt::LeftButton, {}, QPoint(qRound(timelineX(timeline, 1) + 5), y));
    // No move comes between this press and release: the position of the release alone has to carry
    // the end handle to 3 s. It is the last handle dragged, so the playhead is expected there too.
    QTest::mouseRelease(timeline, Qt::LeftButton, {}, QPoint(qRound(timelineX(timeline, 0.75) + 5), y));
    editor->trim();
    const auto range = editor->trimRange();
    ASSERT_TRUE(range);
    EXPECT_NEAR(range->start, 1, 0.05);
    EXPECT_NEAR(range->end(), 3, 0.05);
    EXPECT_NEAR(editor->playheadPosition(), 3, 0.05) << "the playhead shows the cut being dragged";
    // The expected text is built from the range itself, since rounding to whole pixels can leave
    // the times slightly off 1 and 3.
    EXPECT_EQ(text(editor, "rangeLabel"), VideoTrimBar::clock(range->start) + QStringLiteral(" – ")
                                              + VideoTrimBar::clock(range->end()));
    EXPECT_NE(text(editor, "estimateLabel"), whole) << "the estimate follows the handles";
}

// The trim limits playback at both ends. Starting from 3.5, outside the part from 1 to 2, moves
// the playhead to 1 at once, and a position reported past 2 must still end as exactly 2. The time
// label goes on counting against the whole four seconds.
TEST_F(VideoEditorTest, PlaybackStaysInTheTrimmedPart)
{
    VideoEditorController* editor = openEditor(makeClip(QStringLiteral("playback")));
    auto* bar = editor->findChild<VideoTrimBar*>(QStringLiteral("trimBar"));
    bar->setTrim(1, 2);
    editor->seek(3.5);
    editor->togglePlayback();
    EXPECT_DOUBLE_EQ(editor->playheadPosition(), 1) << "playing from outside the trim starts at its start";
    ASSERT_TRUE(test::waitUntil([&] { return editor->playheadPosition() >= 2; }));
    EXPECT_DOUBLE_EQ(editor->playheadPosition(), 2) << "playback stops at the trim's end";
    EXPECT_EQ(text(editor, "timeLabel"), QStringLiteral("0:02.0 / 0:04.0"));
}

TEST_F(VideoEditorTest, TheFirstFrameShowsBeforeAnyPlayerExists)
{
    // openEditor would run the event loop until the source is read, and by then the first frame
    // and even the player could be there.
    VideoEditor::open(QUrl::fromLocalFile(makeClip(QStringLiteral("first-frame"))), {}, {});
    auto* stage = VideoEditor::controllers().back()->findChild<VideoStage*>();
    ASSERT_TRUE(stage);
    // Empty until a first frame has been seen; then it holds whether a player existed at that
    // moment. The value is taken inside the signal, because by the time the wait below notices the
    // frame a player may have followed.
    std::optional<bool> playerWithFrame;
    // A frame decoded before the editor was waiting for it (as on a single core) arrives while it opens.
    if (!stage->poster().isNull())
        playerWithFrame = stage->player() != nullptr;
    QObject::connect(stage, &VideoStage::posterChanged, stage, [&] { playerWithFrame = stage->player() != nullptr; });
    ASSERT_TRUE(test::waitUntil([&] { return playerWithFrame.has_value(); }));
    EXPECT_FALSE(*playerWithFrame) << "the first frame waits for no media player";
    EXPECT_EQ(stage->poster().size(), QSize(320, 240)) << "a small video is shown as it is, not enlarged";
    const QImage& poster = stage->poster();
    bool lit = false;
    // One row across the middle is enough: the test pattern has bright areas there, while a black
    // frame has no pixel with a grey value above 100.
    for (int x = 0; x < poster.width(); ++x)
        lit = lit || qGray(poster.pixel(x, poster.height() / 2)) > 100;
    EXPECT_TRUE(lit) << "a picture, not a black frame";
    // Showing the first frame does not end the preparing. That lasts until the player has taken
    // over.
    EXPECT_TRUE(stage->isPreparing());

    ASSERT_TRUE(test::waitUntil([&] { return !stage->isPreparing(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(stage->player()) << "once the frame is on screen the player follows by itself";
}

// Red, green and blue thirds, side by side, in high definition: as the recorder tags its files,
// and untagged, which players read as BT.709 at that size.
TEST_F(VideoEditorTest, ColoursStayAsTheyAreWhenThePlayerTakesOver)
{
    for (const bool tagged : {true, false}) {
        const QString folder = tagged ? QStringLiteral("colours-tagged") : QStringLiteral("colours-untagged");
        QDir().mkpath(test::isolatedPath(folder));
        const QString file = test::isolatedPath(folder + QStringLiteral("/Recording.mp4"));
        QStringList arguments;
        // Three sources of 426x720 are stacked side by side into a picture of 1278x720, one plain
        // colour to each third.
        for (const char* colour : {"0xff0000", "0x00ff00", "0x0000ff"})
            arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                      << QStringLiteral("color=c=%1:s=426x720:r=10:d=1").arg(QLatin1String(colour));
        // Both files are converted with the BT.709 matrix in limited range, so their pixels are
        // coded alike and only the tags differ. If a decoder took the untagged one for BT.601,
        // full red would come back as about 233 instead of 255, which is off by 22 and beyond the
        // 8 allowed below.
        arguments << QStringLiteral("-filter_complex")
                  << QStringLiteral("hstack=inputs=3,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p")
                  << QStringLiteral("-c:v") << QStringLiteral("libx264");
        if (tagged)
            arguments << QStringLiteral("-colorspace") << QStringLiteral("bt709") << QStringLiteral("-color_range")
                      << QStringLiteral("tv");
        ASSERT_TRUE(test::makeMedia(arguments << file));

        VideoEditor::open(QUrl::fromLocalFile(file), {}, {});
        auto* stage = VideoEditor::controllers().back()->findChild<VideoStage*>();
        ASSERT_TRUE(test::waitUntil([&] { return !stage->poster().isNull(); }));
        const QImage still = stage->poster();
        ASSERT_TRUE(test::waitUntil([&] { return !stage->isPreparing(); }, std::chrono::seconds(30)));
        ASSERT_TRUE(stage->player());
        // The still is the image the stage holds, whereas this is the widget as drawn. It
        // therefore covers the player's picture together with the painting of it.
        const QImage played = stage->grab().toImage();
        const QColor expected[] = {Qt::red, Qt::green, Qt::blue};
        for (int third = 0; third < 3; ++third) {
            const auto off = [&](const QImage& picture) {
                // Samples the middle of each third, at 1/6, 3/6 and 5/6 of the width, away from
                // the edges where video coding blends neighbouring colours. In a picture 1278
                // pixels wide these are x = 213, 639 and 1065.
                const QColor read = picture.pixelColor(picture.width() * (2 * third + 1) / 6, picture.height() / 2);
                const QColor& wanted = expected[third];
                // The largest error of the three channels counts, so one wrong channel cannot be
                // hidden by two good ones.
                return std::max({std::abs(read.red() - wanted.red()), std::abs(read.green() - wanted.green()),
                                 std::abs(read.blue() - wanted.blue())});
            };
            EXPECT_LE(off(still), 8) << folder.toStdString() << " still, third " << third;
            EXPECT_LE(off(played), 8) << folder.toStdString() << " player, third " << third;
        }
        VideoEditor::controllers().back()->close();
    }
}

// Stored red above blue and tagged to be turned a quarter counter-clockwise: seen as meant, red is
// on the left of an upright picture, also once the player's own pictures have taken over.
TEST_F(VideoEditorTest, ATurnedVideoIsShownAsMeantWhileItPlays)
{
    QDir().mkpath(test::isolatedPath(QStringLiteral("turned")));
    const QString file = test::isolatedPath(QStringLiteral("turned/Recording.mp4"));
    ASSERT_TRUE(test::makeTurnedClip(file, 90, 3));

    VideoEditorController* editor = openEditor(file);
    auto* stage = editor->findChild<VideoStage*>();
    ASSERT_TRUE(test::waitUntil([&] { return !stage->isPreparing(); }, std::chrono::seconds(30)));
    // Playback has to be past half a second before anything is compared, so that the picture comes
    // from the player and not from the still first frame, which takes another path.
    editor->togglePlayback();
    ASSERT_TRUE(test::waitUntil([&] { return editor->playheadPosition() > 0.5; }, std::chrono::seconds(30)));
    const QImage played = stage->player()->picture();
    ASSERT_FALSE(played.isNull());
    EXPECT_GT(played.height(), played.width()) << "upright, as the file says it is seen";

    const QImage shown = stage->grab().toImage();
    const QPoint centre = shown.rect().center();
    // A tenth of the shorter side keeps both sample points inside the narrow upright picture: a
    // stage of 600x400 gives steps of 40 pixels from the centre.
    const int step = std::min(shown.width(), shown.height()) / 10;
    const auto colourAt = [&](QPoint point) { return shown.pixelColor(point); };
    // The points lie diagonally so that a missing turn is caught as well as a wrong one. Unturned,
    // the lower point would be blue and the upper one red; turned the other way, blue would be on
    // the left.
    const QColor left = colourAt(centre + QPoint(-step, step));
    const QColor right = colourAt(centre + QPoint(step, -step));
    EXPECT_GT(left.red(), 200) << "red on the left, below the middle";
    EXPECT_LT(left.blue(), 60);
    EXPECT_GT(right.blue(), 200) << "blue on the right, above the middle";
    EXPECT_LT(right.red(), 60);
    EXPECT_EQ(colourAt(QPoint(4, centre.y())), QColor(Qt::black)) << "a narrow picture, with bands beside it";
}

TEST_F(VideoEditorTest, PlayAskedBeforeThePlayerHasLoadedStartsWhenItHas)
{
    VideoEditor::open(QUrl::fromLocalFile(makeClip(QStringLiteral("early-play"))), {}, {});
    VideoEditorController* editor = VideoEditor::controllers().back();
    // Called straight after opening, before the event loop has run and a player could be ready.
    // The request has to be kept and carried out later, without a second press.
    editor->togglePlayback();
    EXPECT_TRUE(test::waitUntil([&] { return editor->playheadPosition() > 0.5; }, std::chrono::seconds(30)));
}

// The media backend keeps its plugins and their memory for as long as its process lives, so it
// must never start in the long-lived one that opens editors.
TEST_F(VideoEditorTest, PlaysInAProcessOfItsOwnThatEndsWithTheEditor)
{
    VideoEditor::open(QUrl::fromLocalFile(makeClip(QStringLiteral("own-process"))), {}, {});
    VideoEditorController* editor = VideoEditor::controllers().back();
    auto* stage = editor->findChild<VideoStage*>();
    ASSERT_TRUE(test::waitUntil([&] { return !stage->isPreparing(); }, std::chrono::seconds(30)));
    editor->togglePlayback();
    ASSERT_TRUE(test::waitUntil([&] { return editor->playheadPosition() > 0.5; }, std::chrono::seconds(30)));
    // Exactly one child is expected, so the players of earlier tests must have ended with their
    // editors, and the ffmpeg that made the clip must be gone too.
    EXPECT_EQ(test::childProcesses().size(), 1u);
    // Lists every library mapped into this process. It is read only after playback has run, since
    // a backend loaded on first use would not be there any sooner.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("libgstreamer-1.0")) << "the media backend stays out of this process";

    editor->close();
    EXPECT_TRUE(test::waitUntil([] { return test::childProcesses().empty(); })) << "the player ends with its editor";
}

TEST_F(VideoEditorTest, APlayerWhoseProcessDiesLeavesTheLastPictureStill)
{
    VideoEditorController* editor = openEditor(makeClip(QStringLiteral("player-dies")));
    auto* stage = editor->findChild<VideoStage*>();
    ASSERT_TRUE(test::waitUntil([&] { return !stage->isPreparing(); }, std::chrono::seconds(30)));
    editor->togglePlayback();
    ASSERT_TRUE(test::waitUntil([&] { return editor->playheadPosition() > 0.5; }, std::chrono::seconds(30)));
    // With one child in all, the process to kill can only be the player. SIGKILL cannot be caught,
    // so the player has no chance to report its end and the editor must notice it alone.
    const std::vector<pid_t> players = test::childProcesses();
    ASSERT_EQ(players.size(), 1u);
    ::kill(players.front(), SIGKILL);

    // The stage keeps its player object after the process has died. The loss shows in its status
    // and state, and both stay readable.
    ASSERT_TRUE(test::waitUntil([&] { return stage->player()->mediaStatus() == QMediaPlayer::InvalidMedia; }));
    EXPECT_EQ(stage->player()->playbackState(), QMediaPlayer::StoppedState);
    const double stoppedAt = editor->playheadPosition();
    // Asking to play again must neither fail nor move the playhead. Half a second with the event
    // loop running gives a wrongly restarted clock time to show itself, so the positions are
    // compared exactly.
    editor->togglePlayback();
    QTest::qWait(500);
    EXPECT_EQ(editor->playheadPosition(), stoppedAt) << "nothing plays any more";
    const QImage shown = stage->grab().toImage();
    EXPECT_GT(qGray(shown.pixel(shown.width() / 2, shown.height() / 2)), 0) << "the picture stays";
    EXPECT_TRUE(test::waitUntil([] { return test::childProcesses().empty(); })) << "the ended process was reaped";
}

// The editor says nothing of a source it cannot read as it opens; only an export that fails on it does.
TEST_F(VideoEditorTest, AnUnreadableSourceOpensWithoutAnAlert)
{
    const std::pair<const char*, const char*> cases[] = {
        {"broken/Recording.mp4", "Can’t read Recording.mp4: it isn’t an MP4 or MOV video."},
        {"broken/Recording.gif", "Can’t read Recording.gif: it isn’t a GIF."},
    };
    for (const auto& [name, exportFailure] : cases) {
        const QString file = test::isolatedPath(QLatin1String(name));
        QDir().mkpath(QFileInfo(file).path());
        QFile broken(file);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a video");
        broken.close();
        VideoEditor::open(QUrl::fromLocalFile(file), [this](const QUrl& url) { saved << url; }, {});
        VideoEditorController* editor = VideoEditor::controllers().back();
        auto* stage = editor->findChild<VideoStage*>();
        // A source that cannot be read must end the preparing as well, or the stage would go on
        // waiting for a player that never comes.
        EXPECT_TRUE(test::waitUntil([&] { return !stage->isPreparing(); }, std::chrono::seconds(30)))
            << name << ": a player that cannot play stops saying it is being prepared";
        EXPECT_TRUE(stage->poster().isNull());
        EXPECT_TRUE(editor->findChildren<QMessageBox*>().isEmpty()) << name;

        editor->save();
        ASSERT_TRUE(finishExport(editor));
        // Exactly one alert, and its text names the file and the kind that was expected of it,
        // chosen by the file's extension: the content is the same in both cases.
        const auto alerts = editor->findChildren<QMessageBox*>();
        ASSERT_EQ(alerts.size(), 1) << name;
        EXPECT_EQ(alerts.front()->text(), QString::fromUtf8(exportFailure));
        EXPECT_TRUE(saved.isEmpty());
        alerts.front()->close();
        editor->close();
        ASSERT_TRUE(test::waitUntil([] { return VideoEditor::controllers().isEmpty(); }));
    }
}

// A recording's GIF plays each frame for as long as the file says, seeks both ways, and is trimmed
// and saved as a GIF over itself, or as a video beside it.
TEST_F(VideoEditorTest, AGIFPlaysAtItsOwnFrameDelaysAndTrimsLikeAVideo)
{
    const QString file = makeGIF(QStringLiteral("gif"));
    VideoEditorController* editor = openEditor(file);
    auto* stage = editor->findChild<VideoStage*>();
    EXPECT_EQ(text(editor, "timeLabel"), QStringLiteral("0:00.0 / 0:02.0"));
    EXPECT_EQ(editor->findChild<QComboBox*>(QStringLiteral("formatPopup"))->currentText(), QStringLiteral("GIF"));

    editor->togglePlayback();
    // player() is checked first because shownColour uses it without a check, and there is none yet
    // when playback is asked for.
    ASSERT_TRUE(test::waitUntil([&] { return stage->player() && near(shownColour(stage), Qt::green); },
                                std::chrono::seconds(30)));
    // Green starts at 0.5 s and blue at 1.5 s. The limits of 0.4 and 1.4 allow a little slack in
    // the reported position, yet catch frames that are played at one even pace.
    EXPECT_GT(editor->playheadPosition(), 0.4) << "the first frame lasts half a second";
    ASSERT_TRUE(test::waitUntil([&] { return near(shownColour(stage), Qt::blue); }));
    EXPECT_GT(editor->playheadPosition(), 1.4) << "the second frame lasts a second";
    ASSERT_TRUE(test::waitUntil([&] { return stage->player()->playbackState() != QMediaPlayer::PlayingState; }));
    EXPECT_DOUBLE_EQ(editor->playheadPosition(), 2) << "playing stops at the end";

    // The times fall well inside the green, red and blue frames, and their order makes the player
    // seek back as well as forward: 2 to 0.7, 0.7 to 0.2, then 0.2 to 1.8.
    for (const auto& [seconds, colour] : {std::pair{0.7, Qt::green}, std::pair{0.2, Qt::red}, std::pair{1.8, Qt::blue}}) {
        editor->seek(seconds);
        // The colour is copied into a variable of the lambda's own, as a name from a structured
        // binding cannot be captured in every C++ standard.
        EXPECT_TRUE(test::waitUntil([&, colour = colour] { return near(shownColour(stage), colour); }))
            << "the picture at " << seconds << " s";
    }

    editor->trim();
    // Keeps just the green second, so the saved GIF should last 1 s instead of 2.
    editor->findChild<VideoTrimBar*>(QStringLiteral("trimBar"))->setTrim(0.5, 1.5);
    editor->trim();
    editor->save();
    ASSERT_TRUE(finishExport(editor));
    EXPECT_EQ(saved, QList<QUrl>{QUrl::fromLocalFile(file)});
    const auto probed = test::probeMedia(file);
    ASSERT_TRUE(probed);
    EXPECT_EQ(probed->streams.front().codecName, QStringLiteral("gif"));
    EXPECT_NEAR(probed->duration, 1, 0.15) << "the GIF now holds the trimmed part";
    // The editor reads the replaced file again after the save is reported, so the new length is
    // waited for and not expected at once.
    ASSERT_TRUE(test::waitUntil([&] { return text(editor, "timeLabel").endsWith(QStringLiteral("/ 0:01.0")); }))
        << text(editor, "timeLabel").toStdString();

    // The GIF already holds only the trimmed second and its trim is gone, so the video made from
    // it lasts 1 s too. Another format means another extension, and so a file beside the GIF
    // instead of one over it.
    choose(editor, "formatPopup", 0);
    editor->save();
    ASSERT_TRUE(finishExport(editor));
    const QString video = QFileInfo(file).dir().filePath(QStringLiteral("Recording.mp4"));
    EXPECT_EQ(saved.back(), QUrl::fromLocalFile(video));
    const auto probedVideo = test::probeMedia(video);
    ASSERT_TRUE(probedVideo);
    EXPECT_EQ(probedVideo->streams.front().codecName, QStringLiteral("h264"));
    EXPECT_NEAR(probedVideo->duration, 1, 0.15);
    EXPECT_TRUE(editor->findChildren<QMessageBox*>().isEmpty()) << "no alert at any step";
}

TEST_F(VideoEditorTest, SaveAsAddsTheFormatsExtensionToANameWithoutOne)
{
    const QString file = makeClip(QStringLiteral("save-as"));
    VideoEditorController* editor = openEditor(file);
    const QString chosen = QFileInfo(file).dir().filePath(QStringLiteral("Clip"));
    // Stands in for the file dialog, which would otherwise wait for a user. What it returns is
    // taken as the chosen path.
    editor->chooseDestination = [&](QWidget*, const QString&, VideoEditorController::Format) { return chosen; };
    choose(editor, "formatPopup", 1);
    editor->saveAs();
    ASSERT_TRUE(finishExport(editor));
    EXPECT_EQ(saved, QList<QUrl>{QUrl::fromLocalFile(chosen + QStringLiteral(".gif"))});
    // The extension is added before anything is written, so no file appears under the bare name.
    EXPECT_FALSE(QFileInfo::exists(chosen));
}

TEST_F(VideoEditorTest, SaveAsStartsInTheSaveFolderForACaptureOfOursAndBesideAUsersVideo)
{
    const QString saveFolder = test::isolatedPath(QStringLiteral("Videos saved"));
    // The folder is stored before an editor opens, and it differs from the folder of either file,
    // so a proposal in it can only come from the settings.
    CaptureSettings(QUrl::fromLocalFile(saveFolder)).save(platform::Defaults::standard());
    const QString users = makeClip(QStringLiteral("users-videos"));
    // What makes a file count as a capture of ours is its place under the application's data
    // folder: this is a plain copy of the other clip with the same name.
    const QString ours = platform::applicationDataPath() + QStringLiteral("/media/Recording.mp4");
    QDir().mkpath(QFileInfo(ours).path());
    ASSERT_TRUE(QFile::copy(users, ours));
    for (const auto& [file, start] : {std::pair{ours, saveFolder}, std::pair{users, QFileInfo(users).path()}}) {
        VideoEditorController* editor = openEditor(file);
        QString proposed;
        // Records the path offered and returns no name, as when the dialog is cancelled. Nothing
        // is written, so the test has no export to wait for.
        editor->chooseDestination = [&](QWidget*, const QString& offered, VideoEditorController::Format) {
            proposed = offered;
            return QString();
        };
        editor->saveAs();
        EXPECT_EQ(proposed, start + QStringLiteral("/Recording (edited).mp4")) << file.toStdString();
        editor->close();
    }
}

TEST_F(VideoEditorTest, SaveGIFWritesBesideTheSourceAndSaveMP4ReplacesIt)
{
    const QString file = makeClip(QStringLiteral("save"));
    VideoEditorController* editor = openEditor(file);
    editor->trim();
    editor->findChild<VideoTrimBar*>(QStringLiteral("trimBar"))->setTrim(1, 3);
    editor->trim();

    // The GIF comes first because saving as MP4 replaces the source. The trim has to survive this
    // first save: the MP4 below is expected to last 2 s, and would last 4 if the trim had been
    // dropped.
    choose(editor, "formatPopup", 1);
    editor->save();
    // Checked before the event loop runs again: save() marks the export as running before it
    // returns, which is what lets finishExport wait for it properly.
    EXPECT_TRUE(editor->isExporting());
    ASSERT_TRUE(finishExport(editor));
    const QString gif = QFileInfo(file).dir().filePath(QStringLiteral("Recording.gif"));
    const auto probedGIF = test::probeMedia(gif);
    ASSERT_TRUE(probedGIF);
    EXPECT_EQ(probedGIF->streams.front().codecName, QStringLiteral("gif"));
    EXPECT_EQ(saved, QList<QUrl>{QUrl::fromLocalFile(gif)});

    choose(editor, "formatPopup", 0);
    editor->findChild<QCheckBox*>(QStringLiteral("muteCheckbox"))->setChecked(true);
    editor->save();
    ASSERT_TRUE(finishExport(editor));
    const auto probed = test::probeMedia(file);
    ASSERT_TRUE(probed);
    EXPECT_NEAR(probed->duration, 2, 0.3) << "the source now holds the trimmed part";
    EXPECT_EQ(probed->count(QStringLiteral("audio")), 0) << "muted";
    EXPECT_EQ(saved.back(), QUrl::fromLocalFile(file));
    EXPECT_EQ(text(editor, "rangeLabel"), QStringLiteral("Whole video")) << "the reloaded video carries no trim";
    // Names that start with a dot are listed only with QDir::Hidden. None with this prefix may be
    // left beside the source once both saves are done.
    EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".Pelmot-")),
              QStringList());
}

// A trim is done once its handles are in place: Save takes it without Trim being pressed again.
TEST_F(VideoEditorTest, SaveRightAfterDraggingTheHandlesKeepsTheTrimmedPart)
{
    const QString file = makeClip(QStringLiteral("trimsave"));
    VideoEditorController* editor = openEditor(file);
    auto* timeline = editor->findChild<VideoTimeline*>(QStringLiteral("timeline"));
    auto* saveButton = editor->findChild<QPushButton*>(QStringLiteral("saveButton"));
    QPushButton* trimButton = nullptr;
    // The button is found by the text a user sees, translated into the language in force, and then
    // clicked, so the test goes the whole way through the window and not through trim().
    for (QPushButton* button : editor->findChildren<QPushButton*>())
        if (button->text() == L("Trim"))
            trimButton = button;
    ASSERT_TRUE(timeline && saveButton && trimButton);

    QTest::mouseClick(trimButton, Qt::LeftButton);
    ASSERT_TRUE(trimButton->isChecked());
    const int y = timeline->height() / 2;
    QTest::mousePress(timeline, Qt::LeftButton, {}, QPoint(qRound(timelineX(timeline, 0) - 5), y));
    QTest::mouseRelease(timeline, Qt::LeftButton, {}, QPoint(qRound(timelineX(timeline, 0.25) - 5), y));
    QTest::mousePress(timeline, Qt::LeftButton, {}, QPoint(qRound(timelineX(timeline, 1) + 5), y));
    QTest::mouseRelease(timeline, Qt::LeftButton, {}, QPoint(qRound(timelineX(timeline, 0.75) + 5), y));
    // Trimming is still on at this point, as its button is still checked. Moved handles are enough
    // for Save to be available.
    EXPECT_TRUE(saveButton->isEnabled()) << "the trim is made";

    QTest::mouseClick(saveButton, Qt::LeftButton);
    EXPECT_FALSE(trimButton->isChecked()) << "saving ends the trimming";
    ASSERT_TRUE(finishExport(editor));
    ASSERT_EQ(saved, QList<QUrl>{QUrl::fromLocalFile(file)});
    const auto probed = test::probeMedia(file);
    ASSERT_TRUE(probed);
    // From 1 to 3 s of the four-second clip. A result near 4 s would mean that the handles were
    // forgotten when saving ended the trimming.
    EXPECT_NEAR(probed->duration, 2, 0.3);
    EXPECT_TRUE(saveButton->isEnabled());
}

TEST_F(VideoEditorTest, ReturnSavesWhereverTheFocusIsUnlessSaveIsOff)
{
    const QString file = makeClip(QStringLiteral("return"));
    VideoEditorController* editor = openEditor(file);
    // Return and the keypad's Enter are different keys in Qt, and both have to save. The widgets
    // chosen include a combo box and a check box, which handle keys of their own.
    const std::pair<QWidget*, Qt::Key> presses[] = {
        {editor->findChild<VideoTimeline*>(QStringLiteral("timeline")), Qt::Key_Return},
        {editor->findChild<QWidget*>(QStringLiteral("video")), Qt::Key_Return},
        {editor->findChild<QComboBox*>(QStringLiteral("formatPopup")), Qt::Key_Enter},
        {editor->findChild<QCheckBox*>(QStringLiteral("muteCheckbox")), Qt::Key_Return},
    };
    for (const auto& [focus, key] : presses) {
        ASSERT_TRUE(focus);
        // Every round saves over the same file, so without clearing the list the check below could
        // not tell this round's save from an earlier one.
        saved.clear();
        QTest::keyClick(focus, key);
        EXPECT_TRUE(editor->isExporting()) << focus->metaObject()->className();
        ASSERT_TRUE(finishExport(editor));
        EXPECT_EQ(saved, QList<QUrl>{QUrl::fromLocalFile(file)}) << focus->metaObject()->className();
    }

    saved.clear();
    auto* timeline = editor->findChild<VideoTimeline*>(QStringLiteral("timeline"));
    // No handle is moved here, unlike in the test of saving right after a drag, so there is no
    // finished trim and Return must do nothing.
    editor->trim();
    QTest::keyClick(timeline, Qt::Key_Return);
    editor->trim();
    // Trimming is off again by now, which leaves the Control key as the only reason not to save.
    QTest::keyClick(timeline, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(editor->isExporting()) << "no save while trimming, nor on a modified Return";
    EXPECT_TRUE(saved.isEmpty());
}

// Wherever the focus is in the player, the timeline the editor opens with it on included, Space
// plays and pauses and Home and End go to the ends; the arrows still step.
TEST_F(VideoEditorTest, SpacePlaysAndHomeAndEndGoToTheEndsWithTheFocusInThePlayer)
{
    VideoEditorController* editor = openEditor(makeClip(QStringLiteral("keys")));
    auto* stage = editor->findChild<VideoStage*>();
    QWidget* const places[] = {editor->findChild<VideoTimeline*>(QStringLiteral("timeline")), stage};
    for (QWidget* focus : places) {
        ASSERT_TRUE(focus);
        const char* name = focus->metaObject()->className();
        QTest::keyClick(focus, Qt::Key_End);
        EXPECT_DOUBLE_EQ(editor->playheadPosition(), 4) << name;
        QTest::keyClick(focus, Qt::Key_Home);
        EXPECT_DOUBLE_EQ(editor->playheadPosition(), 0) << name;
        QTest::keyClick(focus, Qt::Key_Space);
        // The long limit is for the first round, where the player may still be loading when Space
        // is pressed.
        EXPECT_TRUE(test::waitUntil([&] { return editor->playheadPosition() > 0.5; }, std::chrono::seconds(30)))
            << name;
        QTest::keyClick(focus, Qt::Key_Space);
        ASSERT_TRUE(stage->player());
        EXPECT_EQ(stage->player()->playbackState(), QMediaPlayer::PausedState) << name;
    }
    auto* timeline = editor->findChild<VideoTimeline*>(QStringLiteral("timeline"));
    QTest::keyClick(timeline, Qt::Key_Home);
    // From 0 the right arrow goes to 1, so one press steps a whole second.
    QTest::keyClick(timeline, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(editor->playheadPosition(), 1);
}

TEST_F(VideoEditorTest, AFailedExportShowsOneAlertAndChangesNothing)
{
    const QString file = makeClip(QStringLiteral("failure"));
    VideoEditorController* editor = openEditor(file);
    const QString gif = QFileInfo(file).dir().filePath(QStringLiteral("Recording.gif"));
    {
        // The block closes the file before the export starts. Its old content is there to show
        // that a failed export does not touch a file it was about to replace.
        QFile existing(gif);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("earlier");
    }
    // The file turns unreadable after the editor read it, as when a disk goes away.
    {
        QFile source(file);
        ASSERT_TRUE(source.open(QIODevice::WriteOnly | QIODevice::Truncate));
        source.write("not a video");
    }
    // Taken after both files are prepared and with hidden entries included, so a temporary file
    // left behind by the failed export would show up as a difference.
    const QStringList before = QDir(QFileInfo(file).path()).entryList(QDir::AllEntries | QDir::Hidden);

    choose(editor, "formatPopup", 1);
    editor->save();
    ASSERT_TRUE(finishExport(editor));
    EXPECT_EQ(editor->findChildren<QMessageBox*>().size(), 1);
    QFile kept(gif);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("earlier"));
    EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::AllEntries | QDir::Hidden), before);
    EXPECT_TRUE(saved.isEmpty());
}

// What the system says comes after a sentence of ours that names the file.
TEST_F(VideoEditorTest, SaveAsIntoAFolderThatCannotBeWrittenNamesTheFileInTheInterfaceLanguage)
{
    const QString file = makeClip(QStringLiteral("unwritable"));
    // Nothing here creates the folder, so writing into it fails, while reading the source still
    // works.
    const QString chosen = test::isolatedPath(QStringLiteral("gone/Clip.mp4"));
    const struct {
        AppLanguage language;
        const char* sentence;
    } cases[] = {{AppLanguage::uk, "Не вдається записати Clip.mp4: "}, {AppLanguage::en, "Can’t write Clip.mp4: "}};
    for (const auto& c : cases) {
        L10n::setLanguage(c.language);
        VideoEditorController* editor = openEditor(file);
        editor->chooseDestination = [&](QWidget*, const QString&, VideoEditorController::Format) { return chosen; };
        editor->saveAs();
        ASSERT_TRUE(finishExport(editor));
        const auto alerts = editor->findChildren<QMessageBox*>();
        ASSERT_EQ(alerts.size(), 1);
        const QString message = alerts.front()->text();
        // Only the start is compared, because the rest is the system's own wording and depends on
        // the machine.
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.sentence))) << message.toStdString();
        EXPECT_TRUE(saved.isEmpty());
        alerts.front()->close();
        editor->close();
        ASSERT_TRUE(test::waitUntil([] { return VideoEditor::controllers().isEmpty(); }));
    }
}

TEST_F(VideoEditorTest, UploadExportsIntoAFolderOfItsOwnAndAFailureRemovesIt)
{
    const QString file = makeClip(QStringLiteral("upload"));
    QList<QUrl> uploaded;
    // Opened directly because openEditor passes no upload callback. The wait for the estimate
    // below does the same job as the one in openEditor.
    VideoEditor::open(QUrl::fromLocalFile(file), [this](const QUrl& url) { saved << url; },
                      [&](QUrl url) -> QCoro::Task<bool> {
                          uploaded << url;
                          co_return true;
                      });
    VideoEditorController* editor = VideoEditor::controllers().back();
    ASSERT_TRUE(test::waitUntil([&] { return !text(editor, "estimateLabel").isEmpty(); }));
    editor->upload();
    ASSERT_TRUE(finishExport(editor));
    ASSERT_EQ(uploaded.size(), 1);
    // The exported file is looked at after the callback has returned true, so the folder has to
    // outlast a successful upload. Only a failed export removes it.
    const QFileInfo exported(uploaded.front().toLocalFile());
    EXPECT_EQ(exported.fileName(), QStringLiteral("Recording.mp4"));
    EXPECT_TRUE(exported.path().startsWith(QDir::tempPath() + QStringLiteral("/Pelmot-upload-")));
    EXPECT_EQ(QFile::permissions(exported.path()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions()) << "nobody else may read what is on its way out";
    EXPECT_EQ(QDir(exported.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
    EXPECT_TRUE(saved.isEmpty()) << "an upload is not a save";

    // The folder of the first upload is still there, and others may be too, so the list is
    // compared with itself before and after instead of being expected empty.
    const QStringList foldersBefore = QDir::temp().entryList({QStringLiteral("Pelmot-upload-*")}, QDir::Dirs);
    QFile source(file);
    // Truncating leaves the source at zero bytes, so the second export fails. The callback must
    // not run then, and the count of uploads stays at 1.
    ASSERT_TRUE(source.open(QIODevice::WriteOnly | QIODevice::Truncate));
    source.close();
    editor->upload();
    ASSERT_TRUE(finishExport(editor));
    EXPECT_EQ(uploaded.size(), 1);
    EXPECT_EQ(QDir::temp().entryList({QStringLiteral("Pelmot-upload-*")}, QDir::Dirs), foldersBefore);
}

} // namespace
} // namespace pelmot
