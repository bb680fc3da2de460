// ctest-labels: unit
#include "Platform/Defaults.h"

#include "Platform/RegularFile.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using pelmot::platform::Defaults;

namespace {

// Tests the settings store on a file in a temporary directory that belongs to one test. Loading
// happens when a Defaults is constructed, so tests either write through one object and read
// through a second on the same path, or put a prepared file in place first and construct
// afterwards. Besides values and change signals they cover what becomes of damaged files, file
// permissions and a writer killed at work.
class DefaultsTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("defaults.json")); }
    QTemporaryDir m_dir;
};

TEST_F(DefaultsTest, EveryTypeRoundTripsThroughTheFile)
{
    // The length is given because the bytes begin with a zero, which would otherwise end the
    // string at once.
    const QVariantMap nested{{QStringLiteral("flag"), true}, {QStringLiteral("blob"), QByteArray("\x00\x01", 2)}};
    {
        Defaults defaults(path());
        defaults.set(QStringLiteral("bool"), true);
        // As a double it would come back as 9007199254740992, one less.
        defaults.set(QStringLiteral("int"), qint64(9007199254740993LL)); // not representable as a double
        defaults.set(QStringLiteral("double"), 1.0);
        defaults.set(QStringLiteral("text"), QStringLiteral("Привіт “quoted”"));
        defaults.set(QStringLiteral("data"), QByteArray("{\"a\":1}"));
        defaults.set(QStringLiteral("array"), QVariantList{1, QStringLiteral("two"), 3.5});
        defaults.set(QStringLiteral("dictionary"), nested);
    }
    Defaults reloaded(path());
    EXPECT_EQ(reloaded.boolean(QStringLiteral("bool")), true);
    EXPECT_EQ(reloaded.integer(QStringLiteral("int")), 9007199254740993LL);
    EXPECT_EQ(reloaded.number(QStringLiteral("double")), 1.0);
    // integer() returns an optional, so this asks for no value at all, not for zero.
    EXPECT_FALSE(reloaded.integer(QStringLiteral("double"))) << "a stored double stays a double";
    EXPECT_EQ(reloaded.string(QStringLiteral("text")), QStringLiteral("Привіт “quoted”"));
    EXPECT_EQ(reloaded.data(QStringLiteral("data")), QByteArray("{\"a\":1}"));
    EXPECT_EQ(reloaded.array(QStringLiteral("array")), (QVariantList{qint64(1), QStringLiteral("two"), 3.5}));
    EXPECT_EQ(reloaded.dictionary(QStringLiteral("dictionary")), nested);
}

TEST_F(DefaultsTest, DataAndTextAreNeverReadAsEachOther)
{
    Defaults defaults(path());
    // The same two characters are stored once as bytes and once as text, so only the type kept in
    // the file can tell them apart.
    defaults.set(QStringLiteral("data"), QByteArray("en"));
    defaults.set(QStringLiteral("text"), QStringLiteral("en"));
    Defaults reloaded(path());
    EXPECT_FALSE(reloaded.string(QStringLiteral("data")));
    EXPECT_FALSE(reloaded.data(QStringLiteral("text")));
    EXPECT_EQ(reloaded.data(QStringLiteral("data")), QByteArray("en"));
    EXPECT_EQ(reloaded.string(QStringLiteral("text")), QStringLiteral("en"));
    EXPECT_FALSE(reloaded.boolean(QStringLiteral("text")));
}

TEST_F(DefaultsTest, UnsupportedTypesAreRefused)
{
    Defaults defaults(path());
    // The refusal is reported by the return value, and the key must not appear either.
    EXPECT_FALSE(defaults.set(QStringLiteral("date"), QDateTime::currentDateTime()));
    EXPECT_FALSE(defaults.contains(QStringLiteral("date")));
}

TEST_F(DefaultsTest, FileIsPrivateAndSignalsOnlyRealChanges)
{
    Defaults defaults(path());
    QSignalSpy spy(&defaults, &Defaults::valueChanged);
    int observed = 0;
    // Watches the one key only, while the spy counts changes to any key.
    defaults.observe(QStringLiteral("a"), &defaults, [&] { ++observed; });

    defaults.set(QStringLiteral("a"), 1);
    defaults.set(QStringLiteral("a"), 1);
    defaults.set(QStringLiteral("a"), 1.0); // another type is a change
    defaults.set(QStringLiteral("b"), true);
    defaults.remove(QStringLiteral("b"));
    defaults.remove(QStringLiteral("missing"));

    // The four are the first value of "a", its change from integer to double, and the setting and
    // removal of "b". Repeating a value and removing a missing key are silent. Two of the four
    // concern "a".
    EXPECT_EQ(spy.count(), 4);
    EXPECT_EQ(observed, 2);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(DefaultsTest, CorruptFileIsKeptAsideAndNeverOverwritten)
{
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Cut off before its closing braces, as a file that was only partly written would be.
    file.write("{\"QuillmarkSettings\": {\"$data\": \"abc\"");
    file.close();

    Defaults defaults(path());
    EXPECT_FALSE(defaults.contains(QStringLiteral("QuillmarkSettings")));
    ASSERT_FALSE(defaults.corruptFileKeptAt().isEmpty());
    // Saves to the original path, which must leave the kept copy as it was.
    defaults.set(QStringLiteral("x"), 1);

    QFile kept(defaults.corruptFileKeptAt());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{\"QuillmarkSettings\": {\"$data\": \"abc\""));
}

// Whatever stands in the settings file's place, start-up goes on at once with the defaults, and
// the thing itself is kept aside rather than replaced by the first save.
TEST_F(DefaultsTest, HostileFilesAreKeptAsideWithoutHangingOrCrashing)
{
    // The brackets are balanced, so nothing but the depth is wrong with this file.
    const QByteArray deep = "{\"a\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    const struct {
        const char* name;
        std::function<void(const QString&)> make;
    } cases[] = {
        {"nested 100,000 levels deep", [&](const QString& at) {
             QFile file(at);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(deep);
         }},
        {"a FIFO", [](const QString& at) { ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0); }},
        {"a link to /dev/zero", [](const QString& at) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), at)); }},
        {"a link to a readable file", [&](const QString& at) {
             // The target is a valid settings file holding "a", so finding no "a" later shows that
             // the link was not followed.
             const QString real = m_dir.filePath(QStringLiteral("real.json"));
             QFile file(real);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("{\"a\": 1}");
             ASSERT_TRUE(QFile::link(real, at));
         }},
        {"larger than any settings file", [](const QString& at) {
             QFile file(at);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // Sets the length without writing content, one byte past the limit.
             ASSERT_TRUE(file.resize(pelmot::platform::storedFileSizeLimit + 1));
         }},
    };
    for (const auto& hostile : cases) {
        SCOPED_TRACE(hostile.name);
        // The previous case ends with a saved settings file here, and neither mkfifo nor link
        // replaces an existing one.
        QFile::remove(path());
        hostile.make(path());
        Defaults defaults(path());
        EXPECT_FALSE(defaults.contains(QStringLiteral("a")));
        ASSERT_FALSE(defaults.corruptFileKeptAt().isEmpty());
        ASSERT_TRUE(defaults.set(QStringLiteral("b"), 1));
        // A fresh object loads the file again, which shows that the save put a usable file where
        // the odd one stood.
        EXPECT_EQ(Defaults(path()).integer(QStringLiteral("b")), 1);
        struct stat kept {};
        // lstat looks at the kept entry itself; stat would follow a link and answer for its
        // target.
        EXPECT_EQ(::lstat(QFile::encodeName(defaults.corruptFileKeptAt()).constData(), &kept), 0);
    }
}

TEST_F(DefaultsTest, SettingsOthersCouldReadBecomeOwnerOnlyAtLoad)
{
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"a\": 1}");
    file.close();
    // Set explicitly, because the mode of a newly created file depends on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
    // Nothing is saved in this test, so loading alone has to tighten the mode.
    Defaults defaults(path());
    EXPECT_EQ(defaults.integer(QStringLiteral("a")), 1);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(DefaultsTest, AnUnreadableValueIsKeptInAFileOfItsOwn)
{
    Defaults defaults(path());
    defaults.set(QStringLiteral("data"), QByteArray("{from a newer version"));
    defaults.set(QStringLiteral("list"), QVariantList{1, QStringLiteral("two")});
    // Bytes are written out unchanged, while another kind of value is written as compact JSON.
    const QString data = defaults.keepValueAside(QStringLiteral("data"));
    const QString list = defaults.keepValueAside(QStringLiteral("list"));
    ASSERT_TRUE(data.startsWith(m_dir.filePath(QStringLiteral("data.unreadable-"))));
    QFile dataFile(data), listFile(list);
    ASSERT_TRUE(dataFile.open(QIODevice::ReadOnly) && listFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(dataFile.readAll(), QByteArray("{from a newer version"));
    EXPECT_EQ(listFile.readAll(), QByteArray("[1,\"two\"]"));
    EXPECT_TRUE(defaults.keepValueAside(QStringLiteral("missing")).isEmpty());
}

TEST_F(DefaultsTest, AKillInTheMiddleOfWritingLeavesAReadableFile)
{
    {
        Defaults seed(path());
        // Gives the file a counter before the fork, so the checks hold even if the child is killed
        // before its first save.
        seed.set(QStringLiteral("counter"), 0);
    }
    // A large value makes each save take longer, so the kill is more likely to fall inside one.
    // The number added to it below makes each payload a new value.
    const QString big(200000, QLatin1Char('x'));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child never leaves this loop, so it cannot run on into the checks; only the signal ends
    // it. The parent waits for it before reading the directory.
    if (child == 0) {
        Defaults writer(path());
        for (qint64 i = 1;; ++i) {
            writer.set(QStringLiteral("payload"), big + QString::number(i));
            writer.set(QStringLiteral("counter"), i);
        }
    }
    ::usleep(150 * 1000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    Defaults survivor(path());
    EXPECT_TRUE(survivor.corruptFileKeptAt().isEmpty());
    EXPECT_TRUE(survivor.integer(QStringLiteral("counter")).has_value());
    // Hidden files are listed too, since a leftover whose name starts with a dot would otherwise
    // be missed.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"defaults.json"})
        << "the killed writer's temporary file is gone";
}

} // namespace
