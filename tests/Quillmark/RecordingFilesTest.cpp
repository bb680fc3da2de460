// ctest-labels: gui media
#include "CaptureHistory/HistoryPersistence.h"
#include "Platform/Defaults.h"
#include "Platform/FileClaims.h"
#include "Quillmark/Recording/RecordingFiles.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "RecordingKit/RecordingRepair.h"
#include "support/KilledAtRename.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pelmot;

namespace {

// One set of settings is turned into options twice, for a video and for a GIF, so the differences
// come from the second argument alone.
TEST(RecordingOptionsFromSettings, FollowTheSettingsAndKeepAGIFSilentAndAtLeastFifteenFramesASecond)
{
    CaptureSettings settings(CaptureSettings::defaultSaveFolder());
    settings.videoFPS = 60;
    // Below the least rate a GIF is recorded at, so the GIF options must raise it to 15.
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
    // The setting and the option have opposite senses: mixing on means separate tracks off.
    EXPECT_FALSE(video.separateAudioTracks) << "mixed tracks";
    EXPECT_TRUE(video.scaleRetinaTo1x);
    EXPECT_EQ(video.maxResolution, 1920);

    const RecordingOptions gif = RecordingFiles::recordingOptions(settings, true);
    EXPECT_EQ(gif.fps, 15);
    // Both sources are switched on in the settings, so it is the GIF that turns them off. The
    // device and mono choices below are still carried over, and have no effect without sound.
    EXPECT_FALSE(gif.systemAudio || gif.microphone) << "a GIF has no sound";
    EXPECT_EQ(gif.microphoneDeviceID, QStringLiteral("usb-mic"));
    EXPECT_TRUE(gif.monoAudio);

    // Above the minimum, so it is passed on as it is: 15 is a floor and not a fixed rate.
    settings.gifFPS = 20;
    settings.mixAudioTracks = false;
    // Zero and negative numbers both stand for no limit and must come out as an empty option.
    // Passed on as numbers, they would ask for a video of no size.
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
    // The GIFs folder does not exist yet, so this also covers a save folder used for the first
    // time.
    CaptureSettings settings(QUrl::fromLocalFile(saveFolder.path() + QStringLiteral("/GIFs")));
    settings.afterRecording.save = true;
    const auto first = RecordingFiles::temporaryRecordingURL(settings);
    const auto second = RecordingFiles::temporaryRecordingURL(settings);
    ASSERT_TRUE(first && second);
    // Two calls with the same settings must differ, or two recordings would write to one file.
    EXPECT_NE(first->path, second->path);
    EXPECT_FALSE(first->refused);
    const QFileInfo info(first->path);
    EXPECT_EQ(info.absolutePath(), saveFolder.path() + QStringLiteral("/GIFs"));
    // The leading dot keeps the unfinished video out of ordinary folder listings.
    EXPECT_TRUE(info.fileName().startsWith(QStringLiteral(".Pelmot-")));
    EXPECT_EQ(info.suffix(), QStringLiteral("mp4"));
    EXPECT_FALSE(info.exists()) << "the recorder makes the file";
}

// Gives each test a store with known settings and a naming prompt whose answer it controls. A test
// changes the settings, asks for a destination, then checks the path, the counter and the prompts.
class RecordingDestinationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = std::make_unique<SettingsStore>(platform::Defaults::standard());
        // The store sits on the standard defaults, which outlive the fixture, so values left by an
        // earlier test are cleared before the ones below are set.
        settings->reset();
        settings->modify([this](CaptureSettings& s) {
            // Neither of the two levels exists, so a test that saves here also shows that parent
            // folders are made.
            s.saveFolder = QUrl::fromLocalFile(root.filePath(QStringLiteral("Saved/Clips")));
            // With the app name given in destination() and the counter at 4, the first name is
            // "Editor 4".
            s.fileNameTemplate.format = QStringLiteral("{app} {counter}");
            s.fileNameTemplate.nextCounter = 4;
        });
    }

    // Has three outcomes: an error, an empty optional when the prompt was cancelled, or a
    // destination. Tests therefore check the outer value before the inner one.
    std::expected<std::optional<RecordingFiles::Destination>, CaptureError> destination(const QString& ext)
    {
        return RecordingFiles::destinationURL(ext, *settings, AppMetadata{.app = QStringLiteral("Editor"), .window = {}, .bundleID = {}, .bundleURL = {}},
                                              [this](const QString& name) {
                                                  // Keeps the proposed name, so a test can check both
                                                  // what was asked and whether there was a prompt at
                                                  // all.
                                                  prompts.append(name);
                                                  return answer;
                                              });
    }

    QTemporaryDir root;
    std::unique_ptr<SettingsStore> settings;
    // What the prompt returns. Empty, as it is at the start, means that the user cancelled.
    std::optional<QString> answer;
    QStringList prompts;
};

TEST_F(RecordingDestinationTest, UnsavedRecordingsGoToThePrivateMediaFolderEvenWhenItWasOpen)
{
    QDir().mkpath(HistoryPersistence::mediaFolder());
    // Qt keeps the rights of owner, current user, group and others in one hexadecimal digit each,
    // so this opens the folder to everyone. Asking for a destination must narrow it again.
    QFile::setPermissions(HistoryPersistence::mediaFolder(), QFileDevice::Permissions(0x7777));
    const auto url = destination(QStringLiteral("mp4"));
    ASSERT_TRUE(url && *url);
    EXPECT_EQ((*url)->path, HistoryPersistence::mediaFolder() + QStringLiteral("/Editor 4.mp4"));
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(HistoryPersistence::mediaFolder()).constData(), &folder), 0);
    // The mask drops the file type bits and leaves the permissions: full access for the owner and
    // none for others.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    // Number 4 went into the name, so the next recording gets 5.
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
    EXPECT_EQ((*first)->path, folder + QStringLiteral("/Demo.gif"));
    EXPECT_TRUE(QFileInfo(folder).isDir()) << "the folder and its parent are made";
    EXPECT_EQ(settings->value().fileNameTemplate.nextCounter, 4) << "no counter in the template";

    // The first call made no file, so the test makes one to take the name. The next call must then
    // step aside to "Demo (2)" rather than overwrite it.
    QFile taken((*first)->path);
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    const auto second = destination(QStringLiteral("gif"));
    ASSERT_TRUE(second && *second);
    EXPECT_EQ((*second)->path, folder + QStringLiteral("/Demo (2).gif"));
    EXPECT_FALSE(QFileInfo::exists((*second)->path)) << "nothing is created";
}

TEST_F(RecordingDestinationTest, ThePromptNamesTheFileAndItsCancelStillUsesUpTheCounter)
{
    settings->modify([](CaptureSettings& s) { s.askForNameAfterCapture = true; });
    answer = QStringLiteral("Walkthrough");
    const auto named = destination(QStringLiteral("mp4"));
    ASSERT_TRUE(named && *named);
    // The answer replaces the whole proposed name, counter included, and the extension is added to
    // it.
    EXPECT_EQ(QFileInfo((*named)->path).fileName(), QStringLiteral("Walkthrough.mp4"));
    // The proposal comes without its extension.
    EXPECT_EQ(prompts, QStringList{QStringLiteral("Editor 4")});

    answer.reset();
    const auto cancelled = destination(QStringLiteral("mp4"));
    // Cancelling is not an error: the outer value is there and the inner one is empty.
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(*cancelled);
    // Both calls took a number, 4 and then 5, although neither ended up in a file name.
    EXPECT_EQ(settings->value().fileNameTemplate.nextCounter, 6);
}

// The recording is not refused for its folder: it goes where the history keeps it, and the
// reason waits to be told when the recording is handed over.
TEST_F(RecordingDestinationTest, ASaveFolderThatCannotBeMadeSendsTheRecordingToThePrivateMediaFolder)
{
    // A plain file where the parent folder should be makes creating "Saved/Clips" fail. Unlike
    // removed permissions, this also holds when the tests run as root.
    QFile blocker(root.filePath(QStringLiteral("Saved")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    settings->modify([](CaptureSettings& s) { s.afterRecording.save = true; });
    const auto url = destination(QStringLiteral("mp4"));
    ASSERT_TRUE(url && *url);
    EXPECT_EQ((*url)->path, HistoryPersistence::mediaFolder() + QStringLiteral("/Editor 4.mp4"));
    ASSERT_TRUE((*url)->refused);
    // The message has to name the folder that was asked for, as the path itself now points
    // elsewhere.
    EXPECT_TRUE((*url)->refused->message.contains(root.filePath(QStringLiteral("Saved/Clips"))));
    EXPECT_EQ(settings->value().fileNameTemplate.nextCounter, 5);
    EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral("Saved"))).isFile()) << "the user's file stays as it was";

    // A URL without a scheme is not a local file, so this folder is refused for another reason
    // than the one above. The hidden video of a GIF must fall back in the same way.
    settings->modify([](CaptureSettings& s) { s.saveFolder = QUrl(QStringLiteral("relative/Clips")); });
    const auto temporary = RecordingFiles::temporaryRecordingURL(settings->value());
    ASSERT_TRUE(temporary && temporary->refused);
    EXPECT_EQ(QFileInfo(temporary->path).absolutePath(), HistoryPersistence::mediaFolder());
}

// The video of a GIF that is not made, killed at any step of its move to the name it keeps: the
// next start lists one whole copy of it, leaves nothing hidden behind, and the user's own file
// beside it stays as it was. The video waits in the private media folder when the save folder
// could not be used at the start, else in the save folder.
TEST(KeptVideoTest, AKillAtAnyStepOfKeepingAGIFsVideoLosesNothing)
{
    // Made once and copied for each round, since encoding it again for each kill would be slow. It
    // has to be a real video, because loading may repair it and the probe must be able to read it.
    const QString clip = test::isolatedPath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(test::makeMedia({QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("testsrc2=size=64x48:rate=10:duration=1"), QStringLiteral("-c:v"),
                                 QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), clip}));
    const QString saved = test::isolatedPath(QStringLiteral("Saved"));
    const QString media = HistoryPersistence::mediaFolder();
    for (const QString& waiting : {media, saved}) {
        // Has no upper limit because the number of renames is up to keepVideo. Each round kills at
        // a later one, until a round gets through without a kill.
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE((waiting == media ? "from the private media folder, kill at rename " : "from the save folder, kill at rename ")
                         + std::to_string(nth));
            // Each round starts from empty folders and no index, so the listing below can come
            // only from what this round left on disk.
            QDir(media).removeRecursively();
            QDir(saved).removeRecursively();
            QFile::remove(HistoryPersistence::indexPath());
            ASSERT_TRUE(HistoryPersistence::privateMediaFolder());
            ASSERT_TRUE(QDir().mkpath(saved));
            // Stands for a file of the user's that cleaning up must leave alone. It lies in the
            // save folder in both variants.
            QFile theirs(saved + QStringLiteral("/Theirs.txt"));
            ASSERT_TRUE(theirs.open(QIODevice::WriteOnly) && theirs.write("the user's") > 0);
            theirs.close();
            const QString video = waiting + QStringLiteral("/.Pelmot-0A1B2C3D-0000-4000-8000-00000000BEEF.mp4");
            ASSERT_TRUE(QFile::copy(clip, video));

            // Claimed as the recorder claims a GIF's video, with the name it is to have.
            using Intent = platform::FileClaims::Intent;
            // The claim is recorded through an open descriptor as well as the path, and the
            // descriptor can be closed once that is done.
            const int fd = ::open(QFile::encodeName(video).constData(), O_RDONLY | O_CLOEXEC);
            // The claim holds the name the video is to have. After a kill, this is how the next
            // start can learn that the hidden file was meant to become "Clip 1.mp4". An empty
            // result means that the claim was not recorded.
            ASSERT_FALSE(platform::FileClaims::record(fd, video, Intent{Intent::Role::scratch, waiting + "/Clip 1.mp4", {}})
                             .isEmpty());
            ::close(fd);

            // The result of keepVideo is dropped, since a killed run has none to give. What counts
            // is the state of the disk afterwards.
            const bool killed = test::killedAtRename(
                [&] { (void)RecordingFiles::keepVideo(video, media, QStringLiteral("Clip 1")); }, nth);

            // Plays the part of the next start: loading the history has to finish or undo the
            // interrupted move, with repairRecording at hand for the video.
            const QList<CaptureMedia> listed =
                HistoryPersistence::load(std::nullopt, QDateTime::currentDateTimeUtc(), {repairRecording, {}});
            ASSERT_EQ(listed.size(), 1);
            EXPECT_EQ(listed.front().url.fileName(), QStringLiteral("Clip 1.mp4"));
            EXPECT_TRUE(test::probeMedia(listed.front().url.toLocalFile()));
            // Looks in both folders, as the move may have stopped with a file in either. Hidden
            // files have to be asked for, or the listing would leave out the very names searched
            // for.
            for (const QString& folder : {media, saved})
                for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                    EXPECT_FALSE(name.startsWith(u'.')) << "left hidden: " << name.toStdString();
            // Both folders are added up, so a copy in each would show as two names. The video may
            // end up in either one, as long as there is a single copy.
            const QStringList videos = QDir(media).entryList({QStringLiteral("*.mp4")}, QDir::Files)
                + QDir(saved).entryList({QStringLiteral("*.mp4")}, QDir::Files);
            EXPECT_EQ(videos, QStringList{QStringLiteral("Clip 1.mp4")}) << "one copy";
            ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
            EXPECT_EQ(theirs.readAll(), QByteArray("the user's"));
            theirs.close();
            // Comes after the checks, so the round that ran to its end undisturbed is held to the
            // same result as the killed ones.
            if (!killed)
                break;
        }
    }
}

} // namespace
