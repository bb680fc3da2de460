// ctest-labels: gui
#include "Quillmark/Shell/RecentThumbnails.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using namespace pelmot;
using namespace pelmot::test;

namespace {

class RecentThumbnailsTest : public ::testing::Test {
protected:
    // A capture of one colour, written beside its place and renamed over it, as an editor saves.
    CaptureMedia save(const QString& name, Qt::GlobalColor colour) const
    {
        QImage image(160, 108, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = folder.filePath(name);
        const QString scratch = folder.filePath(QStringLiteral(".scratch.png"));
        EXPECT_TRUE(image.save(scratch));
        EXPECT_EQ(std::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(path).constData()), 0);
        return CaptureMedia(QUrl::fromLocalFile(path), QDateTime::currentDateTime());
    }

    // The colour in the middle of the menu picture of `media`, if it has one.
    std::optional<QColor> shown(const CaptureMedia& media) const
    {
        const QHash<QUrl, QImage> images = thumbnails.images();
        if (!images.contains(media.url))
            return std::nullopt;
        const QImage& image = images[media.url];
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    bool waitForColour(const CaptureMedia& media, Qt::GlobalColor colour) const
    {
        return waitUntil([&] { return shown(media) == QColor(colour); });
    }

    QTemporaryDir folder;
    RecentThumbnails thumbnails;
};

} // namespace

TEST_F(RecentThumbnailsTest, ACaptureSavedOverInPlaceGetsThePictureOfItsNewFile)
{
    const CaptureMedia trimmed = save(QStringLiteral("recording.png"), Qt::red);
    const CaptureMedia other = save(QStringLiteral("shot.png"), Qt::blue);
    thumbnails.refresh({trimmed, other});
    ASSERT_TRUE(waitForColour(trimmed, Qt::red));
    ASSERT_TRUE(waitForColour(other, Qt::blue));
    const qint64 untouched = thumbnails.images()[other.url].cacheKey();

    // The history's record changes with the save (a trim's new length) and refreshes the menu.
    save(QStringLiteral("recording.png"), Qt::green);
    thumbnails.refresh({trimmed, other});
    EXPECT_TRUE(waitForColour(trimmed, Qt::green)) << "the URL is the same, the file is not";
    EXPECT_EQ(thumbnails.images()[other.url].cacheKey(), untouched) << "an unchanged file keeps its picture";

    // A save that leaves the record as it was (a trim that keeps the length's text) is seen too.
    save(QStringLiteral("recording.png"), Qt::yellow);
    EXPECT_TRUE(waitForColour(trimmed, Qt::yellow));
}

TEST_F(RecentThumbnailsTest, CapturesNoLongerRecentOrGoneFromDiskLoseTheirPicture)
{
    const CaptureMedia kept = save(QStringLiteral("kept.png"), Qt::red);
    const CaptureMedia dropped = save(QStringLiteral("dropped.png"), Qt::blue);
    const CaptureMedia deleted = save(QStringLiteral("deleted.png"), Qt::green);
    thumbnails.refresh({kept, dropped, deleted});
    ASSERT_TRUE(waitUntil([&] { return thumbnails.images().size() == 3; }));

    ASSERT_TRUE(QFile::remove(deleted.url.toLocalFile()));
    thumbnails.refresh({kept, deleted});
    ASSERT_TRUE(waitUntil([&] { return thumbnails.images().size() == 1; }));
    EXPECT_TRUE(thumbnails.images().contains(kept.url));
}
