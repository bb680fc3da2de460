// ctest-labels: unit
#include "CaptureKit/CaptureSettings.h"
#include "CaptureKit/DialogFolders.h"
#include "Platform/Defaults.h"
#include "Platform/PrivateFolders.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

// Checks which folder a file dialog starts in for a given file: the user's save folder when the
// file lies in one of the application's own folders or there is no file, otherwise the folder of
// the file. The helper creates the folder and an empty file in it, and returns the file's path for
// the table of cases.
QString folderWithFile(const QString& folder)
{
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(QStringLiteral("Screenshot.png"));
    QFile(file).open(QIODevice::WriteOnly);
    return file;
}

TEST(DialogFoldersTest, AFileInOneOfOurFoldersStartsInTheSaveFolderAUsersFileInItsOwn)
{
    const QString saveFolder = test::isolatedPath(QStringLiteral("Chosen save folder"));
    // forFile takes no settings, so the save folder has to be in the standard store before any
    // case runs.
    CaptureSettings(QUrl::fromLocalFile(saveFolder)).save(platform::Defaults::standard());
    ASSERT_EQ(DialogFolders::saveFolder(), saveFolder);

    const QString pictures = test::isolatedPath(QStringLiteral("Pictures/Trips"));
    // The link lies outside the media folder, so comparing path texts would not recognise it; the
    // link has to be resolved.
    const QString linkToMedia = test::isolatedPath(QStringLiteral("Shortcut to media"));
    const QString media = platform::applicationDataPath() + QStringLiteral("/media");
    QDir().mkpath(media);
    ASSERT_TRUE(QFile::link(media, linkToMedia));
    // Entries are initialised in order, so the first has written Screenshot.png into the media
    // folder before the second names it through the link.
    const struct {
        const char* name;
        QString file;
        QString start;
    } cases[] = {
        {"a capture in the private media folder", folderWithFile(media), saveFolder},
        {"a file reached through a link to it", linkToMedia + QStringLiteral("/Screenshot.png"), saveFolder},
        {"an export in the runtime folder", folderWithFile(platform::runtimeRootPath() + QStringLiteral("/export")),
         saveFolder},
        {"a picture in the user's folder", folderWithFile(pictures), pictures},
        {"a file that is gone from the user's folder", pictures + QStringLiteral("/gone.png"), pictures},
        {"no file", QString(), saveFolder},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DialogFolders::forFile(c.file), c.start) << c.name;
}

} // namespace
