// ctest-labels: gui
#include "CaptureHistory/HistoryPersistence.h"
#include "Platform/Defaults.h"
#include "Quillmark/Recording/RecordingFiles.h"
#include "Quillmark/Shared/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace pelmot;

namespace {

TEST(RecordingOptionsFromSettings, FollowTheSettingsAndKeepAGIFSilentAndAtLeastFifteenFramesASecond)
{
    CaptureSettings settings(CaptureSettings::defaultSaveFolder());
    settings.videoFPS = 60;
    settings.gifFPS = 10;
    settings.videoCodec = VideoCodec::hevc;
    settings.showCursorInRecordings = false;
    settings.recordSystemAudio = true;
    settings.recordMicrophone = true;
    settings.microphoneDeviceID = QStringLiteral("usb-mic");
    settings.monoAudio = true;
    settings.mixAudioTracks = true;
    settings.scaleRetinaVideosTo1x = true;
    settings.maxVideoResolution = 1920;

    const RecordingOptions video = RecordingFiles::recordingOptions(settings, false);
    EXPECT_EQ(video.fps, 60);
    EXPECT_EQ(video.codec, RecordingOptions::Codec::hevc);
    EXPECT_FALSE(video.showsCursor);
    EXPECT_TRUE(video.systemAudio && video.microphone);
    EXPECT_FALSE(video.separateAudioTracks) << "mixed tracks";
    EXPECT_TRUE(video.scaleRetinaTo1x);
    EXPECT_EQ(video.maxResolution, 1920);

    const RecordingOptions gif = RecordingFiles::recordingOptions(settings, true);
    EXPECT_EQ(gif.fps, 15);
    EXPECT_FALSE(gif.systemAudio || gif.microphone) << "a GIF has no sound";
    EXPECT_EQ(gif.microphoneDeviceID, QStringLiteral("usb-mic"));
    EXPECT_TRUE(gif.monoAudio);

    settings.gifFPS = 20;
    settings.mixAudioTracks = false;
    for (const std::int64_t noCap : {0, -5}) {
        settings.maxVideoResolution = noCap;
        const RecordingOptions options = RecordingFiles::recordingOptions(settings, true);
        EXPECT_EQ(options.fps, 20);
        EXPECT_TRUE(options.separateAudioTracks);
        EXPECT_EQ(options.maxResolution, std::nullopt) << noCap;
    }
}

TEST(RecordingOptionsFromSettings, EveryGIFWaitsInItsOwnHiddenVideoBesideTheGIF)
{
    QTemporaryDir saveFolder;
    CaptureSettings settings(QUrl::fromLocalFile(saveFolder.path() + QStringLiteral("/GIFs")));
    settings.afterRecording.save = true;
    const auto first = RecordingFiles::temporaryRecordingURL(settings);
    const auto second = RecordingFiles::temporaryRecordingURL(settings);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    const QFileInfo info(*first);
    EXPECT_EQ(info.absolutePath(), saveFolder.path() + QStringLiteral("/GIFs"));
    EXPECT_TRUE(info.fileName().startsWith(QStringLiteral(".Pelmot-")));
    EXPECT_EQ(info.suffix(), QStringLiteral("mp4"));
    EXPECT_FALSE(info.exists()) << "the recorder makes the file";
}

class RecordingDestinationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = std::make_unique<SettingsStore>(platform::Defaults::standard());
        settings->reset();
        settings->modify([this](CaptureSettings& s) {
            s.saveFolder = QUrl::fromLocalFile(root.filePath(QStringLiteral("Saved/Clips")));
            s.fileNameTemplate.format = QStringLiteral("{app} {counter}");
            s.fileNameTemplate.nextCounter = 4;
        });
    }

    std::expected<std::optional<QUrl>, CaptureError> destination(const QString& ext)
    {
        return RecordingFiles::destinationURL(ext, *settings, AppMetadata{.app = QStringLiteral("Editor"), .window = {}, .bundleID = {}, .bundleURL = {}},
                                              [this](const QString& name) {
                                                  prompts.append(name);
                                                  return answer;
                                              });
    }

    QTemporaryDir root;
    std::unique_ptr<SettingsStore> settings;
    std::optional<QString> answer;
    QStringList prompts;
};

TEST_F(RecordingDestinationTest, UnsavedRecordingsGoToThePrivateMediaFolderEvenWhenItWasOpen)
{
    QDir().mkpath(HistoryPersistence::mediaFolder());
    QFile::setPermissions(HistoryPersistence::mediaFolder(), QFileDevice::Permissions(0x7777));
    const auto url = destination(QStringLiteral("mp4"));
    ASSERT_TRUE(url && *url);
    EXPECT_EQ((*url)->toLocalFile(), HistoryPersistence::mediaFolder() + QStringLiteral("/Editor 4.mp4"));
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(HistoryPersistence::mediaFolder()).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(settings->value().fileNameTemplate.nextCounter, 5);
    EXPECT_TRUE(prompts.isEmpty());
}

TEST_F(RecordingDestinationTest, SavedRecordingsGoToANewSaveFolderUnderAFreeName)
{
    settings->modify([](CaptureSettings& s) {
        s.afterRecording.save = true;
        s.fileNameTemplate.format = QStringLiteral("Demo");
    });
    const auto first = destination(QStringLiteral("gif"));
    ASSERT_TRUE(first && *first);
    const QString folder = root.filePath(QStringLiteral("Saved/Clips"));
    EXPECT_EQ((*first)->toLocalFile(), folder + QStringLiteral("/Demo.gif"));
    EXPECT_TRUE(QFileInfo(folder).isDir()) << "the folder and its parent are made";
    EXPECT_EQ(settings->value().fileNameTemplate.nextCounter, 4) << "no counter in the template";

    QFile taken((*first)->toLocalFile());
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    const auto second = destination(QStringLiteral("gif"));
    ASSERT_TRUE(second && *second);
    EXPECT_EQ((*second)->toLocalFile(), folder + QStringLiteral("/Demo (2).gif"));
    EXPECT_FALSE(QFileInfo::exists((*second)->toLocalFile())) << "nothing is created";
}

TEST_F(RecordingDestinationTest, ThePromptNamesTheFileAndItsCancelStillUsesUpTheCounter)
{
    settings->modify([](CaptureSettings& s) { s.askForNameAfterCapture = true; });
    answer = QStringLiteral("Walkthrough");
    const auto named = destination(QStringLiteral("mp4"));
    ASSERT_TRUE(named && *named);
    EXPECT_EQ(QFileInfo((*named)->toLocalFile()).fileName(), QStringLiteral("Walkthrough.mp4"));
    EXPECT_EQ(prompts, QStringList{QStringLiteral("Editor 4")});

    answer.reset();
    const auto cancelled = destination(QStringLiteral("mp4"));
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(*cancelled);
    EXPECT_EQ(settings->value().fileNameTemplate.nextCounter, 6);
}

TEST_F(RecordingDestinationTest, ASaveFolderThatCannotBeMadeIsTheError)
{
    QFile blocker(root.filePath(QStringLiteral("Saved")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    settings->modify([](CaptureSettings& s) { s.afterRecording.save = true; });
    const auto url = destination(QStringLiteral("mp4"));
    ASSERT_FALSE(url);
    EXPECT_FALSE(url.error().message.isEmpty());
    EXPECT_EQ(settings->value().fileNameTemplate.nextCounter, 4);
}

} // namespace
