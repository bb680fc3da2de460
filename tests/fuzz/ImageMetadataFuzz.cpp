// The resolution the editor reads from the headers of a picture file it opens.
#include "AnnotateEditor/ImageFileIO.h"
#include "fuzz/MutationLoop.h"

#include <QImage>

using namespace pelmot;

namespace {

// A JPEG start, an Exif block whose first image directory states 144 dots per inch, and the end.
QByteArray jpegWithExif(bool littleEndian)
{
    // The low byte goes first for little endian and second for big endian: 0x011A becomes 1A 01 or
    // 01 1A.
    const auto u16 = [&](quint32 v) {
        QByteArray bytes(2, '\0');
        bytes[littleEndian ? 0 : 1] = char(v);
        bytes[littleEndian ? 1 : 0] = char(v >> 8);
        return bytes;
    };
    const auto u32 = [&](quint32 v) { return littleEndian ? u16(v & 0xffff) + u16(v >> 16) : u16(v >> 16) + u16(v & 0xffff); };
    QByteArray tiff = QByteArray(littleEndian ? "II" : "MM") + u16(42) + u32(8);
    tiff += u16(2);
    // The value does not fit the entry's four bytes, so the entry holds its offset from the start
    // of the TIFF header: 8 for the header, 2 for the count, 24 for two entries and 4 for the
    // next-directory offset, giving 38.
    tiff += u16(0x011A) + u16(5) + u32(1) + u32(8 + 2 + 2 * 12 + 4);
    // A 16-bit value sits in the first two bytes of the four-byte field in both byte orders, so
    // the padding follows it.
    tiff += u16(0x0128) + u16(3) + u32(1) + u16(2) + u16(0);
    tiff += u32(0);
    tiff += u32(144) + u32(1);
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes but not the marker: 6 + 46 + 2 = 54. It is
    // written high byte first whatever order the Exif block uses.
    const quint32 length = quint32(body.size() + 2);
    QByteArray jpeg("\xff\xd8\xff\xe1", 4);
    jpeg.append(char(length >> 8)).append(char(length));
    return jpeg + body + QByteArray("\xff\xd9", 2);
}

} // namespace

int main(int argc, char** argv)
{
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    std::vector<QByteArray> seeds{jpegWithExif(false), jpegWithExif(true)};
    for (const auto& type : {ImageFileType::png(), ImageFileType::jpeg()})
        if (const auto bytes = ImageFileIO::encoded(picture, type, 2))
            seeds.push_back(*bytes);
    const std::vector<QByteArray> tokens{QByteArray("Exif\0\0", 6), QByteArray("MM\0*", 4), QByteArray("II*\0", 4),
                                         "pHYs", "\xff\xe1", "\xff\xe0", "JFIF"};
    return fuzz::run(argc, argv, {"image-metadata", seeds, tokens,
                                  [](const QByteArray& bytes) { ImageFileIO::statedDotsPerInch(bytes); }});
}
