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

} // namespace pelmot::test
