// ctest-labels: unit
#include "Platform/Defaults.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using pelmot::platform::Defaults;

namespace {

class DefaultsTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("defaults.json")); }
    QTemporaryDir m_dir;
};

TEST_F(DefaultsTest, EveryTypeRoundTripsThroughTheFile)
{
    const QVariantMap nested{{QStringLiteral("flag"), true}, {QStringLiteral("blob"), QByteArray("\x00\x01", 2)}};
    {
        Defaults defaults(path());
        defaults.set(QStringLiteral("bool"), true);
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
    EXPECT_FALSE(reloaded.integer(QStringLiteral("double"))) << "a stored double stays a double";
    EXPECT_EQ(reloaded.string(QStringLiteral("text")), QStringLiteral("Привіт “quoted”"));
    EXPECT_EQ(reloaded.data(QStringLiteral("data")), QByteArray("{\"a\":1}"));
    EXPECT_EQ(reloaded.array(QStringLiteral("array")), (QVariantList{qint64(1), QStringLiteral("two"), 3.5}));
    EXPECT_EQ(reloaded.dictionary(QStringLiteral("dictionary")), nested);
}

TEST_F(DefaultsTest, DataAndTextAreNeverReadAsEachOther)
{
    Defaults defaults(path());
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
    EXPECT_FALSE(defaults.set(QStringLiteral("date"), QDateTime::currentDateTime()));
    EXPECT_FALSE(defaults.contains(QStringLiteral("date")));
}

TEST_F(DefaultsTest, FileIsPrivateAndSignalsOnlyRealChanges)
{
    Defaults defaults(path());
    QSignalSpy spy(&defaults, &Defaults::valueChanged);
    int observed = 0;
    defaults.observe(QStringLiteral("a"), &defaults, [&] { ++observed; });

    defaults.set(QStringLiteral("a"), 1);
    defaults.set(QStringLiteral("a"), 1);
    defaults.set(QStringLiteral("a"), 1.0); // another type is a change
    defaults.set(QStringLiteral("b"), true);
    defaults.remove(QStringLiteral("b"));
    defaults.remove(QStringLiteral("missing"));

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
    file.write("{\"QuillmarkSettings\": {\"$data\": \"abc\"");
    file.close();

    Defaults defaults(path());
    EXPECT_FALSE(defaults.contains(QStringLiteral("QuillmarkSettings")));
    ASSERT_FALSE(defaults.corruptFileKeptAt().isEmpty());
    defaults.set(QStringLiteral("x"), 1);

    QFile kept(defaults.corruptFileKeptAt());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{\"QuillmarkSettings\": {\"$data\": \"abc\""));
}

TEST_F(DefaultsTest, AKillInTheMiddleOfWritingLeavesAReadableFile)
{
    {
        Defaults seed(path());
        seed.set(QStringLiteral("counter"), 0);
    }
    const QString big(200000, QLatin1Char('x'));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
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
}

} // namespace
