// ctest-labels: unit
#include "Platform/AtomicFile.h"
#include "Platform/PrivateFolders.h"
#include "support/UmaskScope.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace pelmot::platform;
namespace test = pelmot::test;

namespace {

// Uses lstat(), so a link reports itself and not its target. The mask drops the file type and
// keeps the permission and special bits. For a missing path the zeroed struct gives 0, which
// matches none of the modes expected here.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

TEST(PrivateFolders, CreatesAndRepairsFoldersAsOwnerOnly)
{
    QTemporaryDir dir;
    // None of the three folders exists yet, so the parents have to be made as well.
    const QString fresh = dir.filePath(QStringLiteral("a/b/Pelmot"));
    ASSERT_TRUE(ensurePrivateFolder(fresh));
    EXPECT_EQ(modeOf(fresh), 0700u);

    // Qt's flags keep one hex digit each for owner, user, group and others, so this opens the
    // folder to everyone. An existing folder is then tightened, not refused.
    QFile::setPermissions(fresh, QFileDevice::Permissions(0x7777));
    ASSERT_TRUE(ensurePrivateFolder(fresh));
    EXPECT_EQ(modeOf(fresh), 0700u);
}

TEST(PrivateFolders, RefusesALinkOrAFileInThePlaceOfTheFolder)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(target);
    const QString link = dir.filePath(QStringLiteral("link"));
    // The link leads to a real folder, so a check that followed links would accept it.
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_FALSE(ensurePrivateFolder(link));

    const QString file = dir.filePath(QStringLiteral("file"));
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_FALSE(ensurePrivateFolder(file));
}

TEST(PrivateFolders, StandardPathsFollowTheXdgVariables)
{
    EXPECT_EQ(applicationDataPath(), QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/Pelmot");
    EXPECT_EQ(configurationPath(), QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/Pelmot");
    EXPECT_EQ(runtimeRootPath(), QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")) + "/Pelmot");
}

TEST(PrivateFolders, TemporaryFolderIsPrivateAndGoneAfterUse)
{
    // Outlives the inner scope, so the path can be checked after the folder's object is destroyed.
    QString path;
    {
        auto folder = TemporaryFolder::create(QStringLiteral("export"));
        ASSERT_TRUE(folder);
        path = folder->path();
        EXPECT_TRUE(path.startsWith(runtimeRootPath() + "/export-"));
        EXPECT_EQ(modeOf(path), 0700u);
        EXPECT_EQ(modeOf(runtimeRootPath()), 0700u);
        // A file inside means the removal has to take the contents too; a plain rmdir would fail.
        QFile(folder->filePath(QStringLiteral("frame.png"))).open(QIODevice::WriteOnly);
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(AtomicFile, ReplacesWholeFilesWithTheRequestedMode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.json"));
    ASSERT_TRUE(writeFileAtomically(path, "first", 0600));
    ASSERT_TRUE(writeFileAtomically(path, "second", 0600));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second"));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file is left behind";

    // A missing parent folder is not created; the write fails.
    EXPECT_FALSE(writeFileAtomically(dir.filePath(QStringLiteral("missing/x.json")), "x"));
}

TEST(AtomicFile, KeepsAnUnreadableFileOrValueAsideUnderANewName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.json"));
    ASSERT_TRUE(writeFileAtomically(path, "[{"));
    // Given only a path, keepAside() moves the file itself: the old name is free afterwards. A
    // second call finds nothing to move and returns an empty string.
    const QString aside = keepAside(path);
    EXPECT_TRUE(aside.startsWith(path + ".unreadable-"));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(aside));
    EXPECT_TRUE(keepAside(path).isEmpty());

    // Given contents as well, it writes them to a new file under the aside name. No file called
    // Shortcuts exists here.
    const QString copy = keepAside(dir.filePath(QStringLiteral("Shortcuts")), "{oops");
    ASSERT_TRUE(copy.startsWith(dir.filePath(QStringLiteral("Shortcuts.unreadable-"))));
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{oops"));
    EXPECT_EQ(modeOf(copy), 0600u);
}

// A new file gets what open(2) would give it under the umask, a private one never more than the
// owner's; replacing keeps the mode the file already had, less what the caller withholds.
TEST(AtomicFile, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode)
{
    // The ordinary rows come out as 0666 less the umask: 022 gives 0644, 077 gives 0600 and 002
    // gives 0664. The private rows stay at 0600 even when the umask withholds nothing.
    const struct {
        mode_t umask;
        mode_t requested;
        mode_t created;
    } cases[] = {
        {022, ordinaryFileMode, 0644}, {077, ordinaryFileMode, 0600}, {002, ordinaryFileMode, 0664},
        {022, privateFileMode, 0600},  {000, privateFileMode, 0600},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(QStringLiteral("umask %1, asked %2").arg(expected.umask, 3, 8).arg(expected.requested, 3, 8).toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Screenshot.png"));
        // Set after the temporary folder is made, so the mask under test governs the file's
        // creation and not the folder's.
        test::UmaskScope umask(expected.umask);
        ASSERT_TRUE(writeFileAtomically(path, "new", expected.requested));
        EXPECT_EQ(modeOf(path), expected.created);
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Screenshot.png"));
    test::UmaskScope umask(022);
    ASSERT_TRUE(writeFileAtomically(path, "first", ordinaryFileMode));
    // 0640 is neither the 0644 a new file would get under this umask nor the private 0600, so
    // finding it later proves that the mode was carried over.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(writeFileAtomically(path, "second", ordinaryFileMode));
    EXPECT_EQ(modeOf(path), 0640u) << "the user's choice stays";
    // The old mode is cut down by the requested one: 0640 & 0600 leaves 0600.
    ASSERT_TRUE(writeFileAtomically(path, "third", privateFileMode));
    EXPECT_EQ(modeOf(path), 0600u) << "a private file never stays readable by others";
}

TEST(AtomicFile, ItsTemporaryFilesAreRecognisedByNameAndFitBesideAnyName)
{
    // The target is what stands between the leading dot and ".partial-" with its six characters.
    EXPECT_EQ(atomicWriteTarget(QStringLiteral(".Screenshot 1.png.partial-Ab3x9Z")), QStringLiteral("Screenshot 1.png"));
    // Near misses: no dot or no suffix, nothing between the dot and the suffix, a suffix of three
    // characters, and text after the suffix.
    for (const char* name : {"Screenshot 1.png", ".Screenshot 1.png", ".partial-Ab3x9Z", "x.partial-Ab3x9Z",
                             ".x.partial-Ab3", ".x.partial-Ab3x9Z.png"}) {
        EXPECT_FALSE(atomicWriteTarget(QString::fromUtf8(name))) << name;
        EXPECT_FALSE(isAtomicWriteTemporary(QString::fromUtf8(name))) << name;
    }

    // 254 bytes in letters of two: the temporary's name keeps the first 119 whole, which is all
    // the room there is, and so no longer says for certain which file it was for.
    const QString longName = QString(125, QChar(0x436)) + ".png";
    // In bytes: 1 for the dot, 119 × 2 = 238 for the letters and 15 for the suffix, 254 together.
    // One more letter would make 256, past the usual limit of 255.
    const QString cut = "." + QString(119, QChar(0x436)) + ".partial-Ab3x9Z";
    EXPECT_TRUE(isAtomicWriteTemporary(cut));
    // Any longer name that starts with the same 119 letters would be cut to this one.
    EXPECT_FALSE(atomicWriteTarget(cut));

    QTemporaryDir dir;
    // The dot and the suffix add 16 bytes, so for both names the temporary's name has to be
    // shortened, while the finished file must carry the full one.
    for (const QString& name : {longName, QString(255, u'a')}) {
        ASSERT_TRUE(writeFileAtomically(dir.filePath(name), "whole")) << name.toUtf8().size();
        // Hidden files are listed because the temporaries start with a dot; one left behind would
        // show up here.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        // Leaves the folder empty, as the next round expects to find its own file alone.
        QFile::remove(dir.filePath(name));
    }
}

TEST(PrivateFolders, RuntimeFolderAndTheFoldersOnTheWayAreOwnerOnlyWhateverTheUmask)
{
    QTemporaryDir dir;
    // A umask of 0 withholds nothing, so the 0700 below can only come from the modes the code sets
    // itself.
    test::UmaskScope umask(0);
    const QString fresh = dir.filePath(QStringLiteral("cache/Pelmot/runtime"));
    ASSERT_TRUE(ensurePrivateFolder(fresh));
    for (const char* made : {"cache", "cache/Pelmot", "cache/Pelmot/runtime"})
        EXPECT_EQ(modeOf(dir.filePath(QString::fromLatin1(made))), 0700u) << made;

    // Removed so that the next call has to create the root under this umask, rather than find one
    // made earlier.
    QDir(runtimeRootPath()).removeRecursively();
    // The returned folder is a temporary and is gone after this statement; the root it was made in
    // stays and is checked next.
    ASSERT_TRUE(TemporaryFolder::create(QStringLiteral("export")));
    EXPECT_EQ(modeOf(runtimeRootPath()), 0700u);
}

// Every folder under the runtime root passes the root's own check first: a link put in the root's
// place would otherwise carry sounds and exports into a folder others can read.
TEST(PrivateFolders, NothingIsMadeUnderARuntimeRootThatIsALink)
{
    QTemporaryDir dir;
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The folder has to go first, as a link cannot be made where something already exists.
    QDir(runtimeRootPath()).removeRecursively();
    ASSERT_TRUE(QFile::link(elsewhere, runtimeRootPath()));

    // Each way of getting a folder under the root is tried, since each has to make the check; the
    // emptiness of the link's target then shows that nothing was created through it.
    EXPECT_FALSE(privateRuntimeFolder(QStringLiteral("sounds")));
    EXPECT_FALSE(privateRuntimeFolder());
    EXPECT_FALSE(TemporaryFolder::create(QStringLiteral("export")));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());

    // Removes the link and not its target. The same call succeeds right after, so it was the link
    // that caused the refusal.
    QFile::remove(runtimeRootPath());
    const auto sounds = privateRuntimeFolder(QStringLiteral("sounds"));
    ASSERT_TRUE(sounds);
    EXPECT_EQ(*sounds, runtimeRootPath() + "/sounds");
    EXPECT_EQ(modeOf(runtimeRootPath()), 0700u);
    EXPECT_EQ(modeOf(*sounds), 0700u);
}

} // namespace
