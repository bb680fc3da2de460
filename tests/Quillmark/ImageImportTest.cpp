// ctest-labels: unit
#include "Quillmark/Capture/ImageImport.h"
#include "Quillmark/QuickAccess/Clipboard.h"
#include "support/CompressedDrawing.h"
#include "support/DeclaredPictures.h"
#include "support/EncodedPicture.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

using namespace pelmot;

namespace {

TEST(ImageImportTest, ClipboardDataIsReadFromItsEncodedImageAndNeverFromText)
{
    QMimeData foreign;
    // Text is offered first, so taking the first format in the list would miss the picture.
    foreign.setData(QStringLiteral("text/plain"), "hello");
    foreign.setData(QStringLiteral("image/png"), test::encodedPicture(QSize(8, 6), Qt::magenta));
    const auto image = ImageImport::fromMimeData(&foreign);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelColor(0, 0), QColor(Qt::magenta));

    QMimeData hostile;
    // At four bytes a pixel, 100000 by 100000 would need 40 GB once decoded, so the import has to
    // refuse it by its declared size.
    hostile.setData(QStringLiteral("image/png"), test::declaredPNG(100000, 100000));
    EXPECT_FALSE(ImageImport::fromMimeData(&hostile));
    QMimeData drawing;
    // The type's name does not make it a picture: these bytes are a compressed drawing called PNG.
    // The small plain SVG beside it must not be picked up as a fallback either.
    drawing.setData(QStringLiteral("image/png"), test::compressedDrawing(1));
    drawing.setData(QStringLiteral("image/svg+xml"), R"(<svg xmlns="http://www.w3.org/2000/svg" width="9" height="9"/>)");
    EXPECT_FALSE(ImageImport::fromMimeData(&drawing));

    QMimeData text;
    text.setText(QStringLiteral("only text"));
    EXPECT_FALSE(ImageImport::fromMimeData(&text));
    // A null pointer is allowed and counts as nothing to import.
    EXPECT_FALSE(ImageImport::fromMimeData(nullptr));
}

// A FIFO under a picture's name must not block the card's Copy: a history record may name one by
// the time it is read. It goes as the file it names, never read.
TEST(ImageImportTest, ACardNamingAFifoGoesAsItsFileNeverRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("waiting.png"));
    // Nothing ever writes to this FIFO, so opening it for an ordinary read would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const auto data = Clipboard::mimeData(CaptureMedia(QUrl::fromLocalFile(fifo), QDateTime::currentDateTime()));
    // The whole list is compared, so an image format offered beside the file's address would fail
    // too.
    EXPECT_EQ(data->formats(), QStringList{QStringLiteral("text/uri-list")});
}

} // namespace
