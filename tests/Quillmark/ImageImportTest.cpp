// ctest-labels: unit
#include "Quillmark/Capture/ImageImport.h"
#include "Quillmark/QuickAccess/Clipboard.h"
#include "support/CompressedDrawing.h"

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
    QMimeData drawing;
    drawing.setData(QStringLiteral("image/png"), test::compressedDrawing(1));
    drawing.setData(QStringLiteral("image/svg+xml"), R"(<svg xmlns="http://www.w3.org/2000/svg" width="9" height="9"/>)");
    EXPECT_FALSE(ImageImport::fromMimeData(&drawing));

    QMimeData text;
    text.setText(QStringLiteral("only text"));
    EXPECT_FALSE(ImageImport::fromMimeData(&text));
    EXPECT_FALSE(ImageImport::fromMimeData(nullptr));
}

// A FIFO under a picture's name must not block the card's Copy: a history record may name one by
// the time it is read.
TEST(ImageImportTest, ACardNamingAFifoIsRefusedNeverRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("waiting.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(Clipboard::mimeData(CaptureMedia(QUrl::fromLocalFile(fifo), QDateTime::currentDateTime())));
}

} // namespace
