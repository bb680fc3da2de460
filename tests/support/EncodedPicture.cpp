/*
 * Encodes a one-colour image into memory, and splices an Exif orientation into the bytes of an
 * existing JPEG without encoding it again.
 */
#include "support/EncodedPicture.h"

#include <QBuffer>
#include <QImage>

namespace pelmot::test {

QByteArray encodedPicture(QSize size, QColor colour, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray withOrientation(const QByteArray& jpeg, quint16 orientation)
{
    QByteArray tiff("MM\0\x2a\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);                   // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // Orientation, SHORT, count 1
    // The "MM" mark above declares big-endian values, so the high byte goes first.
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xFF);
    tiff += QByteArray("\0\0\0\0\0\0", 6); // value padding, no next directory
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // A JPEG segment's length counts its own two bytes but not the marker: 6 + 26 bytes of content
    // give 34.
    segment += char((app1.size() + 2) >> 8);
    segment += char((app1.size() + 2) & 0xFF);
    segment += app1;
    QByteArray result = jpeg;
    // Offset 2 is just past the start-of-image marker, which has to stay first.
    result.insert(2, segment);
    return result;
}

} // namespace pelmot::test
