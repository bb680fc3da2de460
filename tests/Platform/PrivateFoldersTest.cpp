// ctest-labels: unit
#include "Platform/AtomicFile.h"
#include "Platform/PrivateFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace pelmot::platform;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

TEST(PrivateFolders, CreatesAndRepairsFoldersAsOwnerOnly)
{
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("a/b/Pelmot"));
    ASSERT_TRUE(ensurePrivateFolder(fresh));
    EXPECT_EQ(modeOf(fresh), 0700u);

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
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_FALSE(ensurePrivateFolder(link));

    const QString file = dir.filePath(QStringLiteral("file"));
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
    QString path;
    {
        auto folder = TemporaryFolder::create(QStringLiteral("export"));
        ASSERT_TRUE(folder);
        path = folder->path();
        EXPECT_TRUE(path.startsWith(runtimeRootPath() + "/export-"));
        EXPECT_EQ(modeOf(path), 0700u);
        EXPECT_EQ(modeOf(runtimeRootPath()), 0700u);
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

    EXPECT_FALSE(writeFileAtomically(dir.filePath(QStringLiteral("missing/x.json")), "x"));
}

TEST(AtomicFile, KeepsAnUnreadableFileAsideUnderANewName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.json"));
    ASSERT_TRUE(writeFileAtomically(path, "[{"));
    const QString aside = keepFileAside(path, QStringLiteral("unreadable"));
    EXPECT_TRUE(aside.startsWith(path + ".unreadable-"));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(aside));
    EXPECT_TRUE(keepFileAside(path, QStringLiteral("unreadable")).isEmpty());
}

} // namespace
