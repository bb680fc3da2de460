// ctest-labels: unit
#include "Platform/RegularFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace pelmot::platform;

namespace {

// Exercises the file helpers on real entries in a temporary directory: path() names an entry,
// write() fills one, and the tests add links, a FIFO or permission bits before checking what the
// helpers return and what is left on disk. The directory belongs to the fixture, so each test
// starts with an empty one, and it goes away with the fixture.
class RegularFileTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QString write(const char* name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }
    QTemporaryDir m_dir;
};

// None of these may block: a FIFO without a writer or a terminal would hang a blocking open.
TEST_F(RegularFileTest, AnythingButARegularFileIsRefusedAtOnce)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path("zero")));
    ASSERT_TRUE(QFile::link(m_dir.path(), path("folder")));
    const struct {
        const char* name;
        ReadError::Reason stored;
    } cases[] = {
        {"fifo", ReadError::Reason::notRegularFile},
        {"zero", ReadError::Reason::notRegularFile},
        {"folder", ReadError::Reason::notRegularFile},
        {"missing", ReadError::Reason::missing},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.name);
        const auto read = readStoredFile(path(expected.name));
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().reason, expected.stored);
        // With links followed, this reaches the device and the directory themselves, so they are
        // refused for what they are; readStoredFile above already refuses them for being links.
        EXPECT_FALSE(openRegularFile(path(expected.name), LinkHandling::follow));
        EXPECT_FALSE(isRegularFile(path(expected.name)));
    }
    EXPECT_FALSE(openRegularFile(QStringLiteral("/dev/tty"), LinkHandling::follow));
}

TEST_F(RegularFileTest, StoredFilesAreReadWholeUpToTheLimitAndNeverThroughALink)
{
    const QString real = write("real.json", "{\"a\": 1}");
    EXPECT_EQ(readStoredFile(real), QByteArray("{\"a\": 1}"));
    // An empty file is a successful read of no bytes, not an error.
    EXPECT_EQ(readStoredFile(write("empty", {})), QByteArray());
    // The text is 8 bytes long and the limit is inclusive: 8 reads it whole, 7 gives tooLarge
    // rather than a shortened text.
    EXPECT_EQ(readStoredFile(real, 8), QByteArray("{\"a\": 1}")) << "exactly at the limit";
    const auto tooLarge = readStoredFile(real, 7);
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.error().reason, ReadError::Reason::tooLarge);

    ASSERT_TRUE(QFile::link(real, path("link")));
    const auto linked = readStoredFile(path("link"));
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error().reason, ReadError::Reason::notRegularFile);
    const auto followed = openRegularFile(path("link"), LinkHandling::follow);
    ASSERT_TRUE(followed);
    EXPECT_EQ((*followed)->readAll(), QByteArray("{\"a\": 1}"));
    EXPECT_FALSE(openRegularFile(path("link"), LinkHandling::refuse));
}

TEST_F(RegularFileTest, OwnerOnlyTakesGroupAndOtherPermissionsButNeverThroughALink)
{
    const QString file = write("defaults.json", "{}");
    // chmod ignores the umask, so the file surely starts with group and other bits for
    // makeOwnerOnly to take away: 0664 becomes 0600.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0664), 0);
    ASSERT_TRUE(makeOwnerOnly(file));
    struct stat info {};
    ::stat(QFile::encodeName(file).constData(), &info);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    const QString target = write("shared", "x");
    ::chmod(QFile::encodeName(target).constData(), 0644);
    ASSERT_TRUE(QFile::link(target, path("link")));
    EXPECT_FALSE(makeOwnerOnly(path("link")));
    ::stat(QFile::encodeName(target).constData(), &info);
    // The target's mode is read again because a refusal alone would not show that the file behind
    // the link was left as it was.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

} // namespace
