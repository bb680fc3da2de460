/*
 * Assembles PNG and GIF files byte by byte, so a test can declare any size without holding that
 * many pixels. Both PNG builders share the same signature and header chunk and differ in their
 * image data: one carries a few zero bytes, the other a real deflate stream fed line by line.
 */
#include "support/DeclaredPictures.h"

#include <QtEndian>

#include <zlib.h>

namespace pelmot::test {

namespace {

// The length field counts the data alone, whereas the checksum covers the type and the data, so
// the two are joined before crc32 runs. For IEND with no data, the length is 0 and the checksum
// covers just the type.
QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    const QByteArray body = QByteArray(type, 4) + data;
    out += body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))),
                          crc.data());
    return out + crc;
}

// Bytes 10 to 12 of the header stay zero: standard compression and filtering, no interlacing.
QByteArray pngStart(quint32 width, quint32 height, int bitDepth)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = char(bitDepth);
    header[9] = 2; // RGB
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header);
}

} // namespace

QByteArray declaredPNG(quint32 width, quint32 height, int bitDepth)
{
    return pngStart(width, height, bitDepth) + pngChunk("IDAT", QByteArray(8, '\0')) + pngChunk("IEND", {});
}

QByteArray plainPNG(quint32 width, quint32 height, int bitDepth)
{
    // The first line holds the grey; every later one says "as the line above" (filter 2) in
    // zeros, which deflate packs to almost nothing.
    const qsizetype lineBytes = qsizetype(width) * 3 * (bitDepth / 8);
    // Each line starts with its filter byte, hence the extra 1: 100 pixels at 16 bits make 600
    // bytes of colour and a 601-byte line.
    QByteArray first(1 + lineBytes, char(0x80));
    first[0] = 0;
    QByteArray same(1 + lineBytes, '\0');
    same[0] = 2;

    z_stream stream{};
    deflateInit(&stream, Z_BEST_SPEED);
    QByteArray packed;
    QByteArray out(1 << 16, '\0');
    // A full output buffer may mean deflate has more to give, so it is called again until it
    // leaves room to spare.
    const auto feed = [&](const QByteArray& line, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(line.constData()));
        stream.avail_in = uInt(line.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            packed.append(out.constData(), out.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
    };
    // The last line carries Z_FINISH, which makes deflate write out what it holds and end the
    // stream.
    for (quint32 y = 0; y < height; ++y)
        feed(y == 0 ? first : same, y + 1 == height ? Z_FINISH : Z_NO_FLUSH);
    deflateEnd(&stream);
    return pngStart(width, height, bitDepth) + pngChunk("IDAT", packed) + pngChunk("IEND", {});
}

QByteArray declaredGIF(quint16 width, quint16 height)
{
    QByteArray header("GIF89a", 6);
    // GIF stores sizes low byte first: 300 becomes 0x2C, 0x01.
    for (const quint16 side : {width, height}) {
        header += char(side & 0xFF);
        header += char(side >> 8);
    }
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    return header + QByteArray("\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00", 9);
}

} // namespace pelmot::test
