// ctest-labels: gui
#include "Platform/FileManager.h"

#include "support/FakeFileManager.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir folder;
    // A space and a non-ASCII letter, which the URI must carry encoded.
    const QString path = folder.filePath(QStringLiteral("Знімок 1.png"));
    OpenedUrls opened{QStringLiteral("file")};
};

TEST_F(FileManagerTest, AFileManagerOnTheBusSelectsTheFile)
{
    FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.isRegistered());
    platform::FileManager::reveal(path);
    ASSERT_TRUE(waitUntil([&] { return !fileManager.shownItems.isEmpty(); }));
    ASSERT_EQ(fileManager.shownItems.size(), 1);
    EXPECT_EQ(fileManager.shownItems.front(), QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
    EXPECT_EQ(QUrl(fileManager.shownItems.front().front()).toLocalFile(), path);
    QTest::qWait(100);
    EXPECT_TRUE(opened.urls.isEmpty()) << "the folder is not opened as well";
}

TEST_F(FileManagerTest, WithoutAFileManagerTheFolderOpens)
{
    platform::FileManager::reveal(path);
    ASSERT_TRUE(waitUntil([&] { return !opened.urls.isEmpty(); }));
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(folder.path())});
}

} // namespace
