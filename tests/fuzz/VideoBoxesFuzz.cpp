// The top-level boxes of a recording that a crash or a full disk cut short, read at every start.
#include "CaptureHistory/VideoBoxes.h"
#include "fuzz/MutationLoop.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>

using namespace pelmot;

namespace {

// The size field is big-endian and counts its own 8 header bytes: 100 bytes of payload give a size
// of 108. The type must be at least four characters long, since four are read from it whatever its
// length.
QByteArray box(const char* type, const QByteArray& payload)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(quint32(8 + payload.size()), bytes.data());
    return bytes + QByteArray(type, 4) + payload;
}

// The form for boxes too big for a 32-bit size: that field holds 1, and the real size follows the
// type as 64 bits. The header is then 16 bytes, so 64 bytes of payload give a size of 80.
QByteArray largeBox(const char* type, const QByteArray& payload)
{
    QByteArray bytes(16, '\0');
    qToBigEndian<quint32>(1, bytes.data());
    memcpy(bytes.data() + 4, type, 4);
    qToBigEndian<quint64>(quint64(16 + payload.size()), bytes.data() + 8);
    return bytes + payload;
}

// Aborts rather than asserts, so a broken rule ends the run in builds with NDEBUG too.
void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Every input is written to a file and cut there.
    fuzz::keepFilesInMemory();
    const QByteArray head = box("ftyp", "isom\0\0\2\0") + box("moov", box("mvhd", QByteArray(100, '\0')));
    const QByteArray fragment = box("moof", box("mfhd", QByteArray(8, '\0'))) + box("mdat", QByteArray(40, 'v'));
    // In order: a complete recording; one cut 7 bytes short in its last mdat (128 bytes of head, a
    // whole 72-byte fragment and 65 bytes of the next); a moov that comes after a 64-bit mdat,
    // where mid(12) skips the ftyp box; an mdat of size 0, which by the format runs to the end of
    // the file; and a held picture at the end.
    const std::vector<QByteArray> seeds{
        head + fragment + fragment + box("mfra", QByteArray(16, '\0')),
        head + fragment + fragment.left(fragment.size() - 7),
        box("ftyp", "isom") + largeBox("mdat", QByteArray(64, 'v')) + head.mid(12),
        head + QByteArray("\0\0\0\0mdat", 8) + QByteArray(20, 'v'),
        head + fragment + VideoBoxes::heldPictureBox({90000, 3000, 93000, true, QByteArray(30, 'p')}),
    };
    // Tokens with zero bytes need their length spelled out, as a plain literal would end at the
    // first zero.
    const std::vector<QByteArray> tokens{"moov", "moof", "mdat", "mfra", "ftyp", QByteArray("\0\0\0\1", 4),
                                         QByteArray("\0\0\0\0", 4), QByteArray("\0\0\0\x08", 4), "\xff\xff\xff\xff"};
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("cut.mp4"));
    return fuzz::run(argc, argv, {"video-boxes", seeds, tokens, [&](const QByteArray& bytes) {
                                      QBuffer buffer;
                                      buffer.setData(bytes);
                                      buffer.open(QIODevice::ReadOnly);
                                      const VideoBoxes::Outline found = VideoBoxes::outline(buffer);
                                      check(found.size == bytes.size(), "the size is the file's");
                                      // These bounds matter below, where wholeFragmentsEnd is
                                      // taken as the length a trimmed file must have.
                                      check(found.wholeEnd >= 0 && found.wholeEnd <= found.size,
                                            "whole boxes end inside the file");
                                      check(found.wholeFragmentsEnd <= found.wholeEnd,
                                            "whole fragments end among the whole boxes");
                                      // A round trip: encoding what was read must give back the
                                      // very bytes at the end of the input.
                                      if (const auto held = VideoBoxes::heldPicture(buffer))
                                          check(bytes.endsWith(VideoBoxes::heldPictureBox(*held))
                                                    && held->shownUntil > held->time,
                                                "a held picture is the file's last box, shown for a while");

                                      QFile file(path);
                                      if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                                          return;
                                      file.write(bytes);
                                      // Closed before the trim, which opens the file by its path
                                      // and must find all the bytes written.
                                      file.close();
                                      const VideoBoxes::Trim trim = VideoBoxes::trimToWholeFragments(path);
                                      file.open(QIODevice::ReadOnly);
                                      const QByteArray left = file.readAll();
                                      // The trim works from the file and the outline from memory,
                                      // so the two verdicts must agree for the same bytes.
                                      check((trim == VideoBoxes::Trim::playable) == VideoBoxes::isPlayable(found),
                                            "a playable file is left as it is");
                                      if (trim != VideoBoxes::Trim::trimmed) {
                                          check(left == bytes, "only a trim changes the file");
                                          return;
                                      }
                                      check(left == bytes.left(found.wholeFragmentsEnd), "a trim only cuts");
                                      QBuffer trimmed;
                                      trimmed.setData(left);
                                      trimmed.open(QIODevice::ReadOnly);
                                      // Read again from the bytes left on disk, so a cut in the
                                      // wrong place shows up even if its length matched the
                                      // outline.
                                      check(VideoBoxes::isPlayable(VideoBoxes::outline(trimmed)), "a trimmed file plays");
                                  }});
}
