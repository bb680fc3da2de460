#include "CaptureHistory/VideoBoxes.h"

#include "Platform/Logging.h"

#include <QFile>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pelmot::VideoBoxes {

namespace {

constexpr qint64 headerSize = 8;
constexpr qint64 largeHeaderSize = 16;
constexpr qint64 extendedTypeSize = 16;
// The extended type that marks our held picture's box among all "uuid" boxes.
constexpr char heldPictureType[extendedTypeSize + 1] = "\x6b\x1f\xd0\x52\x93\x4e\x4c\x0a\xa6\x27\x58\x3d\x1e\xc4\x90\x77";
constexpr qint64 timescaleOffset = headerSize + extendedTypeSize;
constexpr qint64 timeOffset = timescaleOffset + 4;
constexpr qint64 flagsOffset = shownUntilOffset + 8;
constexpr qint64 heldDataOffset = flagsOffset + 4;
constexpr quint32 keyFrameFlag = 1;
static_assert(shownUntilOffset == timeOffset + 8);

bool isHeldPictureBox(QIODevice& file, qint64 offset, QByteArrayView type, quint64 length)
{
    if (type != "uuid" || length < quint64(heldDataOffset) || !file.seek(offset + headerSize))
        return false;
    return file.read(extendedTypeSize) == QByteArrayView(heldPictureType, extendedTypeSize);
}

// What cutting can make of a file with this outline.
Trim cutFor(const Outline& found)
{
    if (isPlayable(found))
        return Trim::playable;
    // Only a copy can end the video with the held picture; cutting would lose it.
    if (found.indexEnd == 0 || found.heldPictureAt != 0)
        return Trim::cannotCut;
    if (found.samplesEnd == 0)
        return Trim::noSamples;
    // What is cut off must hold neither the index nor the only samples.
    const qint64 keep = found.wholeFragmentsEnd;
    if (found.fragmented && found.indexEnd <= keep && found.samplesEnd <= keep)
        return Trim::trimmed;
    return Trim::cannotCut;
}

} // namespace

Outline outline(QIODevice& file)
{
    Outline result;
    result.size = file.size();
    qint64 offset = 0;
    while (offset < result.size) {
        uchar header[largeHeaderSize];
        if (!file.seek(offset) || file.read(reinterpret_cast<char*>(header), headerSize) != headerSize)
            break;
        quint64 length = qFromBigEndian<quint32>(header);
        const QByteArrayView type(reinterpret_cast<const char*>(header) + 4, 4);
        qint64 headerLength = headerSize;
        if (length == 1) {
            if (file.read(reinterpret_cast<char*>(header) + headerSize, headerSize) != headerSize)
                break;
            length = qFromBigEndian<quint64>(header + headerSize);
            headerLength = largeHeaderSize;
        } else if (length == 0 && type == "mdat") {
            // Only the samples may run to the end of the file; a zero length anywhere else is what
            // a hole of zeros reads as, not a box.
            length = quint64(result.size - offset);
        }
        if (length < quint64(headerLength) || length > quint64(result.size - offset))
            break;
        result.heldPictureAt = headerLength == headerSize && isHeldPictureBox(file, offset, type, length) ? offset : 0;
        offset += qint64(length);
        if (type == "moov") {
            result.indexEnd = offset;
        } else if (type == "moof") {
            result.fragmented = true;
            result.openFragment = true;
        } else if (type == "mdat") {
            if (result.samplesEnd == 0 && length > quint64(headerLength))
                result.samplesEnd = offset;
            if (std::exchange(result.openFragment, false))
                result.wholeFragmentsEnd = offset;
        }
    }
    result.wholeEnd = offset;
    return result;
}

bool isPlayable(const Outline& outline)
{
    return outline.size > 0 && outline.wholeEnd == outline.size && outline.indexEnd > 0 && outline.samplesEnd > 0
        && !outline.openFragment && outline.heldPictureAt == 0;
}

QByteArray heldPictureBox(const HeldPicture& picture)
{
    QByteArray box(heldDataOffset, Qt::Uninitialized);
    char* at = box.data();
    qToBigEndian<quint32>(quint32(heldDataOffset + picture.data.size()), at);
    std::memcpy(at + 4, "uuid", 4);
    std::memcpy(at + headerSize, heldPictureType, extendedTypeSize);
    qToBigEndian<quint32>(picture.timescale, at + timescaleOffset);
    qToBigEndian<qint64>(picture.time, at + timeOffset);
    qToBigEndian<qint64>(picture.shownUntil, at + shownUntilOffset);
    qToBigEndian<quint32>(picture.keyFrame ? keyFrameFlag : 0, at + flagsOffset);
    return box + picture.data;
}

std::optional<HeldPicture> heldPicture(QIODevice& file)
{
    const Outline found = outline(file);
    // Only the file's last box: a held picture is never followed by anything its writer wrote.
    if (found.heldPictureAt == 0 || found.wholeEnd != found.size || !file.seek(found.heldPictureAt))
        return std::nullopt;
    const QByteArray box = file.read(found.size - found.heldPictureAt);
    if (box.size() != found.size - found.heldPictureAt)
        return std::nullopt;
    HeldPicture picture;
    const char* at = box.constData();
    picture.timescale = qFromBigEndian<quint32>(at + timescaleOffset);
    picture.time = qFromBigEndian<qint64>(at + timeOffset);
    picture.shownUntil = qFromBigEndian<qint64>(at + shownUntilOffset);
    // The writer sets no flag but the key frame's; a box with any other is not one it wrote whole.
    const quint32 flags = qFromBigEndian<quint32>(at + flagsOffset);
    picture.keyFrame = flags == keyFrameFlag;
    picture.data = box.mid(heldDataOffset);
    if (picture.timescale == 0 || picture.shownUntil <= picture.time || picture.data.isEmpty()
        || (flags & ~keyFrameFlag) != 0)
        return std::nullopt;
    return picture;
}

Trim trimToWholeFragments(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return Trim::cannotCut;
    QFile file;
    Trim result = Trim::cannotCut;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        const Outline found = outline(file);
        file.close();
        result = cutFor(found);
        if (result == Trim::trimmed && ::ftruncate(fd, found.wholeFragmentsEnd) != 0) {
            qCWarning(lcHistory) << "Cannot cut a recording back to its last whole fragment:" << std::strerror(errno);
            result = Trim::cannotCut;
        }
    }
    ::close(fd);
    return result;
}

} // namespace pelmot::VideoBoxes
