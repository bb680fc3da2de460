#include "support/DeclaredPictures.h"

#include <QtEndian>

#include <zlib.h>

namespace pelmot::test {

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

QByteArray declaredGIF(quint16 width, quint16 height)
{
    QByteArray header("GIF89a", 6);
    for (const quint16 side : {width, height}) {
        header += char(side & 0xFF);
        header += char(side >> 8);
    }
    return header + QByteArray("\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00", 9);
}

} // namespace pelmot::test
