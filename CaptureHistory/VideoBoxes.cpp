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

// What cutting can make of a file with this outline.
Trim cutFor(const Outline& found)
{
    if (isPlayable(found))
        return Trim::playable;
    if (found.indexEnd == 0)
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
        && !outline.openFragment;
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
