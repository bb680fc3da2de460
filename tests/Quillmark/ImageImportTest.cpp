// ctest-labels: unit
#include "Quillmark/Capture/ImageImport.h"
#include "Quillmark/QuickAccess/Clipboard.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QMimeData>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <zlib.h>

using namespace pelmot;

namespace {

// A PNG whose header declares `width` × `height` and carries one tiny data chunk: enough for a
// reader to learn the size, nowhere near enough pixels.
QByteArray declaredPNG(quint32 width, quint32 height)
{
    const auto chunk = [](const char* type, const QByteArray& data) {
        QByteArray out(4, '\0');
        qToBigEndian<quint32>(quint32(data.size()), out.data());
        const QByteArray body = QByteArray(type, 4) + data;
        out += body;
        QByteArray crc(4, '\0');
        qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))),
                              crc.data());
        return out + crc;
    };
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8;  // bit depth
    header[9] = 2;  // RGB
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", QByteArray(8, '\0'))
        + chunk("IEND", {});
}

QByteArray encoded(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(ImageImportTest, ImagesDeclaringMorePixelsThanTheLimitAreNotDecoded)
{
    EXPECT_FALSE(ImageImport::fromData(declaredPNG(60000, 60000)));
    EXPECT_FALSE(ImageImport::fromData(QByteArray("plain text")));
    QImage small(30, 20, QImage::Format_RGB32);
    small.fill(Qt::yellow);
    const auto decoded = ImageImport::fromData(encoded(small));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), QSize(30, 20));
}

TEST(ImageImportTest, ClipboardDataIsReadFromItsEncodedImageAndNeverFromText)
{
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    QMimeData foreign;
    foreign.setData(QStringLiteral("text/plain"), "hello");
    foreign.setData(QStringLiteral("image/png"), encoded(picture));
    const auto image = ImageImport::fromMimeData(&foreign);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelColor(0, 0), QColor(Qt::magenta));

    QMimeData hostile;
    hostile.setData(QStringLiteral("image/png"), declaredPNG(100000, 100000));
    EXPECT_FALSE(ImageImport::fromMimeData(&hostile));

    QMimeData text;
    text.setText(QStringLiteral("only text"));
    EXPECT_FALSE(ImageImport::fromMimeData(&text));
    EXPECT_FALSE(ImageImport::fromMimeData(nullptr));
}

// A FIFO or a device under an image's name must not block the reader: a history record or a URL
// may name one by the time it is read.
TEST(ImageImportTest, OnlyRegularFilesAreOpened)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("waiting.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(ImageImport::fromFile(fifo));
    EXPECT_FALSE(Clipboard::mimeData(CaptureMedia(QUrl::fromLocalFile(fifo), QDateTime::currentDateTime())))
        << "a FIFO is refused, never read";

    QImage small(3, 2, QImage::Format_RGB32);
    small.fill(Qt::yellow);
    const QString real = dir.filePath(QStringLiteral("real.png"));
    ASSERT_TRUE(small.save(real));
    ASSERT_TRUE(QFile::link(real, dir.filePath(QStringLiteral("link.png"))));
    EXPECT_EQ(ImageImport::fromFile(dir.filePath(QStringLiteral("link.png")))->size(), QSize(3, 2));
}

} // namespace
