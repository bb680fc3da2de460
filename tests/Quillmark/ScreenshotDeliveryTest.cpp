// ctest-labels: gui
#include "CaptureHistory/HistoryPersistence.h"
#include "CaptureKit/ImageExport.h"
#include "Platform/AtomicFile.h"
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Capture/ScreenshotDelivery.h"
#include "Quillmark/Shared/ErrorAlert.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "support/KilledAtRename.h"
#include "support/UmaskScope.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pelmot;

namespace {

// Runs ScreenshotDelivery against real folders and checks which file appears, under what name and
// mode, and what the user hears or is told. The fixture gives each test reset settings, a
// temporary save root, and services that record sounds and name prompts in its members. The
// private media folder is not part of that temporary root, so SetUp empties it. Tests adjust the
// settings, deliver a small filled image and then inspect the disk. The kill tests stop a writer
// partway and call HistoryPersistence::load as the next start; that call must come before the
// folders are inspected, because it does the cleaning up.
class ScreenshotDeliveryTest : public ::testing::Test {
protected:
    // The lambdas below capture the fixture itself, so a test changes the prompt's reply by
    // assigning answer, and can replace either service outright before it delivers.
    void SetUp() override
    {
        settings = std::make_unique<SettingsStore>(platform::Defaults::standard());
        settings->reset();
        // Shots is only named here, not created, so a test that saves also relies on delivery
        // making the folder. The fixed format gives predictable names such as Shot.png.
        settings->modify([this](CaptureSettings& s) {
            s.saveFolder = QUrl::fromLocalFile(saveRoot.filePath(QStringLiteral("Shots")));
            s.fileNameTemplate.format = QStringLiteral("Shot");
        });
        services.playSound = [this](Sounds::Event event) { sounds.append(event); };
        // An empty answer plays the part of a user who cancels the prompt. The proposed name is
        // recorded either way, so tests can check what was offered.
        services.askName = [this](const QString& name) -> std::optional<QString> {
            prompted.append(name);
            return answer ? std::optional(*answer) : std::nullopt;
        };
        QDir(HistoryPersistence::mediaFolder()).removeRecursively();
    }

    // Runs a delivery that is expected to go well. The result has three outcomes: an error,
    // success without a capture (the prompt was cancelled), and a delivered capture. The first two
    // both return nullopt, but only the error fails the test here, so callers assert on the
    // returned value.
    std::optional<CaptureMedia> deliver(QImage image, std::optional<double> scale,
                                        AfterCaptureActions actions = {}, bool shutterPlayed = false)
    {
        const auto result = ScreenshotDelivery::deliver(
            ScreenshotDelivery::Request{image, scale, std::nullopt, actions, shutterPlayed}, *settings, services);
        // EXPECT is used because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message.toStdString());
        if (result && *result) {
            // A capture that fell back to the private folder still counts as delivered, so without
            // this check a test could pass with its file in the wrong place.
            EXPECT_FALSE((*result)->keptInstead) << (*result)->keptInstead->message.toStdString();
        }
        return result && *result ? std::optional((*result)->media) : std::nullopt;
    }

    // RGB32 pixels start out uninitialised, so the fill is what gives the picture defined content.
    static QImage image(int width, int height = 50)
    {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        return picture;
    }

    QTemporaryDir saveRoot;
    std::unique_ptr<SettingsStore> settings;
    CaptureServices services = CaptureServices::standard();
    QList<Sounds::Event> sounds;
    QStringList prompted;
    // Has an effect only once a test turns on askForNameAfterCapture; otherwise the file name
    // comes from the template, and this text is not used.
    std::optional<QString> answer = QStringLiteral("typed");
};

TEST_F(ScreenshotDeliveryTest, RetinaScaleDecidesDownscalingAndTheSuffix)
{
    // With scaling on, 200 pixels at 2 become 100 and the name needs no suffix; with scaling off,
    // the 200 pixels stay and @2x records the density. The last row asks for scaling too, but at
    // 1.5 it must not happen: dividing 701 by 1.5 would give about 467.
    const struct {
        int pixels;
        double scale;
        bool scaleTo1x;
        QString name;
        int width;
    } cases[] = {
        {200, 2, true, QStringLiteral("Shot.png"), 100},
        {200, 2, false, QStringLiteral("Shot@2x.png"), 200},
        {150, 1.5, false, QStringLiteral("Shot.png"), 150}, // exactly 1.5 is not Retina
        // A saved area of 467 points at 1.5 is captured in whole pixels, 701 of them.
        {701, 1.5, true, QStringLiteral("Shot.png"), 701},
    };
    for (const auto& c : cases) {
        // Two rows expect the same Shot.png. Without emptying the folder, the later ones would
        // find the name taken and get a number.
        QDir(HistoryPersistence::mediaFolder()).removeRecursively();
        settings->modify([&](CaptureSettings& s) { s.scaleRetinaTo1x = c.scaleTo1x; });
        const auto media = deliver(image(c.pixels), c.scale);
        ASSERT_TRUE(media);
        EXPECT_EQ(QFileInfo(media->url.toLocalFile()).fileName(), c.name) << c.pixels << " at " << c.scale;
        EXPECT_EQ(QImageReader(media->url.toLocalFile()).size().width(), c.width);
    }
}

TEST_F(ScreenshotDeliveryTest, TakenNamesGetANumberAfterTheSuffixAndNothingIsReplaced)
{
    // The obstacle is not a picture at all, which shows that a name counts as taken because the
    // file exists, whatever it holds.
    QDir().mkpath(HistoryPersistence::mediaFolder());
    QFile existing(HistoryPersistence::mediaFolder() + QStringLiteral("/Shot@2x.png"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("not an image, but someone's");
    existing.close();

    const auto media = deliver(image(200), 2);
    ASSERT_TRUE(media);
    // The number follows the whole stem including the suffix: Shot@2x is taken, so the next name
    // is Shot@2x (2), not Shot (2)@2x.
    EXPECT_EQ(QFileInfo(media->url.toLocalFile()).fileName(), QStringLiteral("Shot@2x (2).png"));
    QFile kept(existing.fileName());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("not an image, but someone's"));
}

TEST_F(ScreenshotDeliveryTest, SaveActionChoosesTheSaveFolderOtherwiseThePrivateMediaFolder)
{
    // With no save action the capture still becomes a file, placed in the private folder although
    // a save folder is set.
    const auto kept = deliver(image(100), 1);
    ASSERT_TRUE(kept);
    EXPECT_EQ(QFileInfo(kept->url.toLocalFile()).absolutePath(), HistoryPersistence::mediaFolder());
    // Qt keeps each class of permission in its own hexadecimal digit, with the group in 0x0070 and
    // others in 0x0007. This mask therefore requires that nobody but the owner has any access, to
    // the folder here and to the file below.
    EXPECT_EQ(QFileInfo(HistoryPersistence::mediaFolder()).permissions() & 0x0077, 0);
    EXPECT_EQ(QFileInfo(kept->url.toLocalFile()).permissions() & 0x0077, 0);

    settings->modify([](CaptureSettings& s) { s.imageFormat = ImageFormat::jpg; });
    const auto saved = deliver(image(100), 1, AfterCaptureActions{.save = true});
    ASSERT_TRUE(saved);
    // The setting changes the extension to jpg, while the image reader calls the same format jpeg.
    // Both are checked, so a file with the right name but PNG content would fail.
    EXPECT_EQ(saved->url.toLocalFile(), saveRoot.filePath(QStringLiteral("Shots/Shot.jpg")));
    EXPECT_EQ(QImageReader(saved->url.toLocalFile()).format(), QByteArray("jpeg"));
    // One shutter for each of the two deliveries, whether or not the capture was saved.
    EXPECT_EQ(sounds, (QList<Sounds::Event>{Sounds::Event::shutter, Sounds::Event::shutter}));
    EXPECT_FALSE(saved->appMetadata);
    EXPECT_TRUE(saved->creationDate.isValid());
}

TEST_F(ScreenshotDeliveryTest, TheShutterFollowsTheFileItAnnounces)
{
    QStringList filesWhenHeard;
    // Looks at the disk at the very moment the sound is requested. Empty files are skipped because
    // a name can be claimed by an empty file before the picture is written, and such a claim is
    // not yet a capture. A second sound would add the name again and break the comparison below.
    services.playSound = [&](Sounds::Event) {
        for (const QFileInfo& file : QDir(HistoryPersistence::mediaFolder()).entryInfoList(QDir::Files))
            if (file.size() > 0)
                filesWhenHeard << file.fileName();
    };
    const auto delivered = deliver(image(100), 1);
    ASSERT_TRUE(delivered);
    EXPECT_EQ(filesWhenHeard, QStringList{QFileInfo(delivered->url.toLocalFile()).fileName()})
        << "nothing the user hears comes before the file it stands for";
}

TEST_F(ScreenshotDeliveryTest, TheOverlaysShutterIsNotPlayedAgain)
{
    // The last argument says that the shutter has already sounded, so delivery has to stay silent.
    ASSERT_TRUE(deliver(image(100), 1, {}, true));
    EXPECT_TRUE(sounds.isEmpty());
}

TEST_F(ScreenshotDeliveryTest, CounterAdvancesPerCaptureAlsoWhenThePromptIsCancelled)
{
    // The counter starts at 7 and two captures follow. The cancelled one is offered N7 and uses
    // that number up, the next is offered N8, and 9 is left for the one after.
    settings->modify([](CaptureSettings& s) {
        s.fileNameTemplate.format = QStringLiteral("N{counter}");
        s.fileNameTemplate.nextCounter = 7;
        s.askForNameAfterCapture = true;
    });
    answer.reset();
    // Calls delivery directly, because the fixture's helper returns nullopt for both an error and
    // a cancellation, and this test has to tell them apart.
    const auto cancelled = ScreenshotDelivery::deliver(
        ScreenshotDelivery::Request{image(100), 1, std::nullopt, {}, false}, *settings, services);
    ASSERT_TRUE(cancelled);
    // The outer result holds a value, so nothing failed; the inner one is empty, so there is no
    // capture.
    EXPECT_FALSE(*cancelled);
    EXPECT_EQ(sounds, QList<Sounds::Event>{Sounds::Event::shutter}) << "the shutter comes first";
    EXPECT_TRUE(QDir(HistoryPersistence::mediaFolder()).entryList(QDir::Files).isEmpty());

    // The prompt hands back a name already trimmed; delivery uses it as it comes.
    answer = QStringLiteral("My shot");
    const auto named = deliver(image(100), 1);
    ASSERT_TRUE(named);
    EXPECT_EQ(prompted, (QStringList{QStringLiteral("N7"), QStringLiteral("N8")}));
    EXPECT_EQ(QFileInfo(named->url.toLocalFile()).fileName(), QStringLiteral("My shot.png"));
    EXPECT_EQ(settings->value().fileNameTemplate.nextCounter, 9);
}

// Returns the permission bits together with set-user-ID, set-group-ID and sticky, so an unexpected
// special bit also breaks a comparison.
mode_t modeOf(const QUrl& url)
{
    // Zeroed first, so that a failed stat yields mode 0, which matches none of the modes the tests
    // expect, rather than leftover memory.
    struct stat info {};
    ::stat(QFile::encodeName(url.toLocalFile()).constData(), &info);
    return info.st_mode & 07777;
}

// A folder nobody may write into: read-only permissions stop anyone but root, and the immutable
// flag stops root too where the file system has it.
class LockedFolder {
public:
    // Locking may fail, for instance when root works on a file system without the immutable flag.
    // That is recorded rather than reported, so the caller must ask locked() before relying on the
    // folder.
    explicit LockedFolder(const QString& path)
        : m_path(QFile::encodeName(path))
    {
        QDir().mkpath(path);
        if (::geteuid() != 0) {
            m_locked = ::chmod(m_path.constData(), 0555) == 0;
            return;
        }
        const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        // The flags are read first because the set call replaces the whole set; writing the
        // immutable flag alone would drop any others the folder carries.
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            m_immutable = m_locked = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            ::close(fd);
    }
    // Undoes whichever lock was applied. The object must end before the temporary directory around
    // it is deleted, since files in a locked folder cannot be removed; a local variable in a test
    // ends before the fixture's saveRoot does.
    ~LockedFolder()
    {
        if (!m_immutable) {
            ::chmod(m_path.constData(), 0755);
            return;
        }
        const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0)
            ::close(fd);
    }
    // A copy would unlock the folder when it was destroyed, while the original still counted on
    // the lock.
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;
    bool locked() const { return m_locked; }

private:
    QByteArray m_path;
    bool m_locked = false;
    bool m_immutable = false;
};

// Lists paths at every depth, hidden and special entries included, so a stray temporary file shows
// up. The iterator promises no order, so the list is sorted to make two snapshots comparable. Only
// paths are compared, not contents or kinds.
QStringList everythingIn(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    found.sort();
    return found;
}

// A save folder that cannot take the capture, whether the setting is wrong or the disk refuses:
// the private media folder keeps the capture under the name it was given, and the alert names the
// folder in the interface language, never in the system's words.
TEST_F(ScreenshotDeliveryTest, ACaptureTheSaveFolderCannotTakeIsKeptPrivatelyAndTheAlertNamesTheFolder)
{
    const AppLanguage language = L10n::language();
    L10n::setLanguage(AppLanguage::uk);
    // A failed ASSERT returns from the test at once; the guard restores the language on that path
    // too, so later tests do not run in Ukrainian.
    const auto restoreLanguage = qScopeGuard([language] { L10n::setLanguage(language); });
    const QString file = saveRoot.filePath(QStringLiteral("a file"));
    QFile regular(file);
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly) && regular.write("the user's") > 0);
    regular.close();
    const QString locked = saveRoot.filePath(QStringLiteral("Locked"));
    const LockedFolder lock(locked);
    const QString vanishing = saveRoot.filePath(QStringLiteral("Vanishing"));
    // The kernel refuses new directories in /proc even to root, so this parent cannot be made
    // whoever runs the test.
    const QString unmakeable = QStringLiteral("/proc/pelmot-%1/Shots").arg(::getpid());
    const struct {
        const char* what;
        QUrl folder;
        QString named;
        // Runs while the user names the capture, after the folder was found usable.
        std::function<void()> whileNaming;
    } cases[] = {
        {"a relative path", QUrl(QStringLiteral("relative/path")), QStringLiteral("relative/path"), {}},
        {"a regular file", QUrl::fromLocalFile(file), file, {}},
        {"a folder inside a regular file", QUrl::fromLocalFile(file + "/Shots"), file + "/Shots", {}},
        {"a missing parent that cannot be made", QUrl::fromLocalFile(unmakeable), unmakeable, {}},
        {"a folder nobody may write into", QUrl::fromLocalFile(locked), locked, {}},
        {"a folder that stops taking files", QUrl::fromLocalFile(vanishing), vanishing,
         [&] {
             // Swaps the folder for an empty file of the same name while the prompt is open. Any
             // check made before the prompt has passed by then, and only the write itself can
             // fail. The path stays the same, so the listings taken before and after still match.
             QDir(vanishing).removeRecursively();
             QFile(vanishing).open(QIODevice::WriteOnly);
         }},
    };
    settings->modify([](CaptureSettings& s) {
        s.askForNameAfterCapture = true;
        s.fileNameTemplate.format = QStringLiteral("N{counter}");
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The relative row has no file scheme and yields an empty local path here, which is why
        // each row also carries the text its alert must quote.
        if (c.folder.toLocalFile() == locked && !lock.locked()) {
            std::fprintf(stderr, "not tried here: the file system of %s cannot lock a folder\n", qPrintable(locked));
            continue;
        }
        QDir(HistoryPersistence::mediaFolder()).removeRecursively();
        // Each row starts with this folder present, so the listing taken below contains it
        // whichever case runs.
        QDir().mkpath(vanishing);
        settings->modify([&](CaptureSettings& s) { s.saveFolder = c.folder; });
        services.askName = [&](const QString&) -> std::optional<QString> {
            if (c.whileNaming)
                c.whileNaming();
            return QStringLiteral("Named");
        };
        const QStringList before = everythingIn(saveRoot.path());
        const std::int64_t counter = settings->value().fileNameTemplate.nextCounter;

        // Called directly because the fixture's helper treats keptInstead as a failure, and here
        // it is the expected outcome.
        const auto result = ScreenshotDelivery::deliver(
            ScreenshotDelivery::Request{image(100), 1, std::nullopt, AfterCaptureActions{.save = true}, false},
            *settings, services);

        ASSERT_TRUE(result && *result) << (result ? "cancelled" : result.error().message.toStdString());
        const QString kept = (*result)->media.url.toLocalFile();
        // The name typed by the user survives the fallback: it is Named.png, not a fresh N name
        // from the template.
        EXPECT_EQ(kept, HistoryPersistence::mediaFolder() + QStringLiteral("/Named.png"));
        EXPECT_EQ(QImage(kept).size(), QSize(100, 50));
        EXPECT_EQ(modeOf((*result)->media.url), 0600u);
        // Hidden files are listed as well, so a temporary file left by the fallback would be
        // caught.
        EXPECT_EQ(QDir(HistoryPersistence::mediaFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{"Named.png"});
        // The failed save and the fallback are one capture, so the counter moves by one, not two.
        EXPECT_EQ(settings->value().fileNameTemplate.nextCounter, counter + 1);
        EXPECT_EQ(everythingIn(saveRoot.path()), before) << "nothing was written beside the user's files";
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("relative")));

        ASSERT_TRUE((*result)->keptInstead);
        const CaptureError& alert = *(*result)->keptInstead;
        EXPECT_EQ(alert.title, QStringLiteral("Не збережено в місце експорту"));
        const QString message = alert.message;
        EXPECT_TRUE(message.contains(u'«' + c.named + u'»')) << message.toStdString();
        EXPECT_TRUE(message.endsWith(QStringLiteral("Знімок збережено в історії знімків."))) << message.toStdString();
        // These are errors the refused folders can plausibly give. Their system texts must not
        // leak into the message, which has its own wording.
        for (const int code : {ENOTDIR, EEXIST, ENOENT, EINVAL, EPERM, EACCES})
            EXPECT_FALSE(message.contains(QString::fromLocal8Bit(std::strerror(code)))) << message.toStdString();
        EXPECT_FALSE(ErrorAlert::offersPrivacySettings(alert));
        // Clears the file that the last case puts in the folder's place. In the other cases it is
        // still a directory, which this call does not remove.
        QFile::remove(vanishing);
    }
    QFile theirs(file);
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), QByteArray("the user's"));
}


// A capture on its way to the private media folder in place of an unusable save folder, killed at
// any rename: the next start lists it whole or, killed before its picture was in place, not at
// all, leaves nothing half-made behind, and never touches the user's file in the folder's way.
TEST_F(ScreenshotDeliveryTest, AKillAtAnyStepOfKeepingACapturePrivatelyLeavesItWholeOrAbsent)
{
    // An ordinary file stands where the save folder's parent should be, so Desktop/Shots can never
    // be created and the capture has to be kept privately.
    const QString blocker = saveRoot.filePath(QStringLiteral("Desktop"));
    QFile theirs(blocker);
    ASSERT_TRUE(theirs.open(QIODevice::WriteOnly) && theirs.write("the user's") > 0);
    theirs.close();
    settings->modify([&](CaptureSettings& s) { s.saveFolder = QUrl::fromLocalFile(blocker + QStringLiteral("/Shots")); });
    const QString media = HistoryPersistence::mediaFolder();
    // The number of renames in a delivery need not be known: each pass kills one rename later, and
    // the loop ends with the first run that finishes before reaching its nth rename.
    for (int nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        QDir(media).removeRecursively();
        // Both the pictures and the index are dropped, so a capture listed below can only come
        // from this pass.
        QFile::remove(HistoryPersistence::indexPath());
        ASSERT_TRUE(HistoryPersistence::privateMediaFolder());
        const bool killed = test::killedAtRename(
            [&] {
                // Small enough to be encoded without worker threads, which a forked child lacks.
                (void)ScreenshotDelivery::deliver(
                    ScreenshotDelivery::Request{image(64, 32), 1, std::nullopt, AfterCaptureActions{.save = true}, true},
                    *settings, services);
            },
            nth);

        // This load stands for the next start and has to come before the folder is listed, since
        // it clears up what the killed run left.
        const QList<CaptureMedia> listed = HistoryPersistence::load(std::nullopt, QDateTime::currentDateTimeUtc());
        const QStringList files = QDir(media).entryList(QDir::Files | QDir::Hidden);
        // Ties the two views together: either the history and the folder are both empty, or the
        // folder holds exactly Shot.png. A file without an entry fails, and so does an entry
        // without its file.
        EXPECT_EQ(files, listed.isEmpty() ? QStringList{} : QStringList{QStringLiteral("Shot.png")});
        for (const CaptureMedia& item : listed)
            EXPECT_EQ(QImage(item.url.toLocalFile()).size(), QSize(64, 32));
        EXPECT_EQ(QDir(saveRoot.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("Desktop")});
        ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
        EXPECT_EQ(theirs.readAll(), QByteArray("the user's"));
        theirs.close();
        if (!killed) {
            EXPECT_EQ(listed.size(), 1) << "a run that ends by itself has its capture listed";
            break;
        }
    }
}

TEST_F(ScreenshotDeliveryTest, ApplicationNamesNeverLeaveTheFolder)
{
    // The application's name becomes the whole file name. Used as it stands, ../../evil would
    // climb two levels out of the media folder.
    settings->modify([](CaptureSettings& s) { s.fileNameTemplate.format = QStringLiteral("{app}"); });
    const auto result = ScreenshotDelivery::deliver(
        ScreenshotDelivery::Request{image(100), 1,
                                    AppMetadata{.app = QStringLiteral("../../evil"), .window = {}, .bundleID = {},
                                                .bundleURL = {}},
                                    {}, false},
        *settings, services);
    ASSERT_TRUE(result && *result);
    EXPECT_EQ(QFileInfo((*result)->media.url.toLocalFile()).absolutePath(), HistoryPersistence::mediaFolder());
}

TEST_F(ScreenshotDeliveryTest, SavedCapturesFollowTheUmaskAndPrivateOnesStayOwnerOnly)
{
    // Saved files get the usual 0666 less the umask: 077 leaves 0600 and 022 leaves 0644. The
    // private capture must be 0600 under both, so the looser umask is the row that tells the two
    // kinds apart.
    const struct {
        mode_t umask;
        mode_t saved;
    } cases[] = {{077, 0600}, {022, 0644}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        test::UmaskScope umask(c.umask);
        const auto saved = deliver(image(100), 1, AfterCaptureActions{.save = true});
        const auto kept = deliver(image(100), 1);
        ASSERT_TRUE(saved && kept);
        EXPECT_EQ(modeOf(saved->url), c.saved);
        EXPECT_EQ(modeOf(kept->url), 0600u);
    }
}

// Up to the file system's 255 bytes, in letters of one byte and of two: the temporary file the
// image is written through fits beside any name.
TEST_F(ScreenshotDeliveryTest, NamesAsLongAsTheFileSystemAllowsAreWritten)
{
    const QString folder = saveRoot.filePath(QStringLiteral("Long"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // With the four bytes of .png the names take 250, 250 and 255 bytes; the middle one has 123
    // letters of two bytes each, or 246. The last fills the limit exactly, so a temporary name
    // made by adding to it would be refused.
    for (const QString& base : {QString(246, u'a'), QString(123, QChar(0x436)), QString(251, u'b')}) {
        SCOPED_TRACE(base.toUtf8().size() + 4);
        const auto url = ScreenshotDelivery::writeNewFile(image(100), ImageFormat::png, QUrl::fromLocalFile(folder + u'/'),
                                                          base, platform::ordinaryFileMode);
        ASSERT_TRUE(url) << url.error().message.toStdString();
        EXPECT_EQ(url->fileName(), base + ".png");
        EXPECT_FALSE(QImage(url->toLocalFile()).isNull());
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3) << "no temporary file stays";
}

// A writer killed as it puts a file in place, its temporary file all written: the next start
// completes the capture or the editor's save as if the rename had happened, keeps the user's
// other pictures as they were, and leaves no temporary file of ours, also when the capture's own
// empty file is gone by then and with it what claimed the name.
TEST_F(ScreenshotDeliveryTest, AKillAtTheRenameLeavesNoTemporaryFileAfterTheNextStart)
{
    const QString folder = saveRoot.filePath(QStringLiteral("Killed"));
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    const QByteArray theirs = ImageExport::data(image(40), ImageFormat::png, 0.9).value();
    const auto capture = [&] {
        ScreenshotDelivery::writeNewFile(picture, ImageFormat::png, QUrl::fromLocalFile(folder + u'/'),
                                         QStringLiteral("Capture"), platform::ordinaryFileMode);
    };
    // As the editor saves.
    const auto save = [&](const QString& name) {
        // The name is copied because the returned function outlives the parameter; the folder and
        // picture belong to the test and can be held by reference.
        return [&, name] {
            (void)platform::writeFileAtomically(folder + "/" + name,
                                                ImageExport::data(picture, ImageFormat::png, 0.9).value(), 0644);
        };
    };
    const struct {
        const char* what;
        std::function<void()> work;
        // Removes the capture's empty claim after the kill. With the claim gone, the temporary
        // file must be discarded instead of finished, so only Theirs.png is left. A save makes no
        // such claim and is completed without one.
        bool emptyFileRemoved;
        QStringList left;
        // The file that holds the picture in the end, if any, listed in the history.
        QString finished;
        // The rename the kill comes at: the first puts the picture in place.
        int rename = 1;
    } cases[] = {
        {"a capture", capture, false, {"Capture.png", "Theirs.png"}, "Capture.png"},
        {"a capture killed once in place", capture, false, {"Capture.png", "Theirs.png"}, "Capture.png", 2},
        {"a capture whose empty file was removed", capture, true, {"Theirs.png"}, {}},
        {"a save as a new picture", save("Saved as.png"), false, {"Saved as.png", "Theirs.png"}, "Saved as.png"},
        {"a save over a picture", save("Theirs.png"), false, {"Theirs.png"}, "Theirs.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + "/Theirs.png");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(theirs) == theirs.size());
        file.close();
        ASSERT_TRUE(test::killedAtRename(c.work, c.rename));
        // Confirms that the kill struck where the row intends. At the first rename the written
        // temporary file is still waiting; by the second it has become the picture, so none is
        // left.
        ASSERT_EQ(QDir(folder).entryList({".*.partial-*"}, QDir::Files | QDir::Hidden).size(), c.rename == 1 ? 1 : 0)
            << "killed in time";
        if (c.emptyFileRemoved) {
            ASSERT_TRUE(QFile::remove(folder + "/Capture.png"));
        }

        QStringList listed;
        for (const CaptureMedia& item : HistoryPersistence::load(std::nullopt, QDateTime::currentDateTimeUtc()))
            listed.append(QFileInfo(item.url.toLocalFile()).fileName());
        EXPECT_EQ(listed, c.finished.isEmpty() ? QStringList{} : QStringList{c.finished});
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), c.left);
        // When the save went over Theirs.png its content is meant to change; in the other rows it
        // must be byte for byte what was written above.
        if (c.finished != "Theirs.png") {
            QFile kept(folder + "/Theirs.png");
            EXPECT_TRUE(kept.open(QIODevice::ReadOnly) && kept.readAll() == theirs) << "no save reached it";
        }
        if (!c.finished.isEmpty()) {
            const QImage finished(folder + "/" + c.finished);
            EXPECT_EQ(finished.size(), picture.size());
            // PNG is lossless, so the colour can be compared exactly. It also differs from the
            // user's dark cyan picture, so the right size with the wrong content would fail.
            EXPECT_EQ(finished.pixelColor(10, 10), QColor(Qt::darkRed));
        }
    }
}

TEST_F(ScreenshotDeliveryTest, ALinkedMediaFolderReceivesNothingAndTheErrorNamesIt)
{
    QTemporaryDir elsewhere;
    // SetUp has removed the media folder itself, which frees its name for the link; the parent may
    // not exist yet.
    QDir().mkpath(HistoryPersistence::folder());
    ASSERT_TRUE(QFile::link(elsewhere.path(), HistoryPersistence::mediaFolder()));
    const auto result = ScreenshotDelivery::deliver(
        ScreenshotDelivery::Request{image(100), 1, std::nullopt, {}, false}, *settings, services);
    // The link is removed before anything is asserted, since a failed ASSERT would return and
    // leave it in place for later tests.
    QFile::remove(HistoryPersistence::mediaFolder());
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message.contains(HistoryPersistence::mediaFolder())) << result.error().message.toStdString();
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// A burst of captures killed at random moments: whichever step the kill lands in (claim, write,
// rename, index write), the next start shows every finished capture and leaves nothing temporary.
TEST_F(ScreenshotDeliveryTest, AKillAtAnyMomentOfABurstLosesNoFinishedCapture)
{
    const QString media = HistoryPersistence::mediaFolder();
    ASSERT_TRUE(HistoryPersistence::privateMediaFolder());
    // The media folder is not emptied between rounds, so later rounds also test that a kill does
    // no harm to captures finished earlier.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // The child loops until it is killed and so never reaches the test framework's own ending.
        // The parent waits between 2 and 20.7 milliseconds, then kills and reaps it before
        // loading, so the two do not work on the files at once.
        const pid_t child = ::fork();
        // A failed fork gives -1, and kill with -1 would signal every process the user may signal,
        // so the test must stop here.
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Small enough to be encoded without worker threads, which a forked child lacks.
            QImage picture(64, 32, QImage::Format_RGB32);
            // Starts from the stored history because save writes the whole list; an empty start
            // would drop the entries of earlier rounds from the index.
            QList<CaptureMedia> history = HistoryPersistence::load(std::nullopt, QDateTime::currentDateTimeUtc());
            for (int i = 0;; ++i) {
                picture.fill(QColor::fromHsv(i % 360, 200, 200));
                const auto url = ScreenshotDelivery::writeNewFile(picture, ImageFormat::png, QUrl::fromLocalFile(media + u'/'),
                                                                  QStringLiteral("Burst"), platform::privateFileMode);
                if (url)
                    history.prepend(CaptureMedia(*url, QDateTime::currentDateTimeUtc()));
                HistoryPersistence::save(history);
            }
        }
        ::usleep(useconds_t(2000 + round * 1700));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // The restart: what the killed run left is cleared up by loading the history.
        HistoryPersistence::load(std::nullopt, QDateTime::currentDateTimeUtc());
        // Read a second time, so the checks see what the first load left on disk and not just what
        // it returned.
        const QList<CaptureMedia> history = HistoryPersistence::load(std::nullopt, QDateTime::currentDateTimeUtc());
        QSet<QString> indexed;
        for (const CaptureMedia& item : history)
            indexed.insert(QFileInfo(item.url.toLocalFile()).fileName());
        for (const QFileInfo& file : QDir(media).entryInfoList(QDir::Files | QDir::Hidden)) {
            EXPECT_FALSE(file.fileName().startsWith(u'.')) << "temporary file left: " << file.fileName().toStdString();
            EXPECT_GT(file.size(), 0) << "empty claim left: " << file.fileName().toStdString();
            // A kill between placing the file and saving the index leaves a finished picture
            // unlisted, and loading has to add it.
            EXPECT_TRUE(indexed.contains(file.fileName())) << "not in the history: " << file.fileName().toStdString();
            EXPECT_FALSE(QImage(file.filePath()).isNull()) << file.fileName().toStdString();
        }
        // The media folder is a directory and is not listed here, so the index is the only file
        // expected.
        for (const QString& name : QDir(HistoryPersistence::folder()).entryList(QDir::Files | QDir::Hidden))
            EXPECT_EQ(name, QStringLiteral("history.json")) << "a temporary index was left";
    }
}

} // namespace
