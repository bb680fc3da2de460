// ctest-labels: gui
#include "Platform/FileManager.h"

#include "support/FakeFileManager.h"
#include "support/OpenerOnPath.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// Checks that revealing a file asks a file manager on the bus to select it, falls back to opening
// its folder when there is none, and calls the failure callback when the opener gives up too. The
// fixture creates the file and an opener script that records its argument, which openedFolder()
// reads back as a local path.
class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Must stay above path, whose initialiser uses it: members are built in the order they are
    // declared.
    QTemporaryDir folder;
    // A space and a non-ASCII letter, which the URI must carry encoded.
    const QString path = folder.filePath(QStringLiteral("Знімок 1.png"));
    // The opener a folder goes to: it writes down what it was handed.
    OpenerOnPath opener{"printf '%s' \"$1\" > \"${0%/*}/opened\"\n"};
    QObject context;
    bool failed = false;

    // Empty until the script has written something, so a test can poll it or use it to show that
    // no folder was opened.
    QString openedFolder() const
    {
        QFile handed(opener.file("opened"));
        return handed.open(QIODevice::ReadOnly) ? QUrl(QString::fromUtf8(handed.readAll())).toLocalFile() : QString();
    }
};

TEST_F(FileManagerTest, AFileManagerOnTheBusSelectsTheFile)
{
    FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.isRegistered());
    platform::FileManager::reveal(path, &context, [this] { failed = true; });
    ASSERT_TRUE(waitUntil([&] { return !fileManager.shownItems.isEmpty(); }));
    ASSERT_EQ(fileManager.shownItems.size(), 1);
    EXPECT_EQ(fileManager.shownItems.front(), QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
    EXPECT_EQ(QUrl(fileManager.shownItems.front().front()).toLocalFile(), path);
    // Leaves time for a wrongly started opener to write its file.
    QTest::qWait(100);
    EXPECT_EQ(openedFolder(), QString()) << "the folder is not opened as well";
    EXPECT_FALSE(failed);
}

TEST_F(FileManagerTest, WithoutAFileManagerTheFolderOpens)
{
    platform::FileManager::reveal(path, &context, [this] { failed = true; });
    ASSERT_TRUE(waitUntil([&] { return !openedFolder().isEmpty(); }));
    EXPECT_EQ(openedFolder(), folder.path());
    EXPECT_FALSE(failed);
}

TEST_F(FileManagerTest, WhenNeitherAFileManagerNorTheOpenerCanShowItTheCallerIsTold)
{
    // Has to take the place of the fixture's opener, which would succeed.
    OpenerOnPath givesUp("exit 4\n");
    platform::FileManager::reveal(path, &context, [this] { failed = true; });
    EXPECT_TRUE(waitUntil([&] { return failed; }));
}

} // namespace
