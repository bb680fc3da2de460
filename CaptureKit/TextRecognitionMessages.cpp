/*
 * Turns requests and replies into byte messages and back, for the two ends of the helper
 * connection. Each decoder reads fields in exactly the order its encoder wrote them, so a change
 * to one needs the same change to the other. A message that is cut short, has bytes left over or
 * holds an out-of-range value gives nullopt rather than a partial result.
 */
#include "CaptureKit/TextRecognitionMessages.h"

#include <QDataStream>
#include <QIODevice>

#include <cstring>

namespace pelmot::RecognitionMessages {

using TextRecognizer::RecognizedLine;

namespace {
// Pixels go as they lie in a 32-bit image, which has no padding at the ends of its lines.
constexpr QImage::Format pictureFormat = QImage::Format_ARGB32_Premultiplied;
constexpr int bytesPerPixel = 4;
// Bounds the size arithmetic too: 65536 * 65536 * 4 is 2^34, which fits qint64 but not int.
constexpr qint32 longestSide = 1 << 16;

QDataStream& operator<<(QDataStream& stream, const Rect& rect)
{
    return stream << rect.origin.x << rect.origin.y << rect.size.width << rect.size.height;
}

QDataStream& operator>>(QDataStream& stream, Rect& rect)
{
    return stream >> rect.origin.x >> rect.origin.y >> rect.size.width >> rect.size.height;
}

bool finished(const QDataStream& stream) { return stream.status() == QDataStream::Ok && stream.atEnd(); }
} // namespace

QByteArray encode(const RecognitionRequest& request)
{
    const QImage pixels = request.image.convertToFormat(pictureFormat);
    QByteArray message;
    QDataStream stream(&message, QIODevice::WriteOnly);
    stream << quint8(request.task) << request.engineLanguages << qint32(pixels.width()) << qint32(pixels.height());
    // A null image goes as 0 by 0 with no pixel bytes, and decodes to a null image again.
    if (!pixels.isNull())
        stream.writeRawData(reinterpret_cast<const char*>(pixels.constBits()), int(pixels.sizeInBytes()));
    return message;
}

std::optional<RecognitionRequest> decodeRequest(const QByteArray& message)
{
    QDataStream stream(message);
    quint8 task = 0;
    RecognitionRequest request;
    qint32 width = 0;
    qint32 height = 0;
    stream >> task >> request.engineLanguages >> width >> height;
    // Compares with the last enumerator, so a task added after it must replace it here.
    if (stream.status() != QDataStream::Ok || task > quint8(RecognitionTask::listLanguages) || width < 0
        || height < 0 || width > longestSide || height > longestSide)
        return std::nullopt;
    request.task = RecognitionTask(task);
    const qint64 pictureBytes = qint64(width) * height * bytesPerPixel;
    // The pixels carry no length of their own, so the rest of the message must match the sides: 3
    // by 2 needs exactly 24 bytes.
    if (message.size() - stream.device()->pos() != pictureBytes)
        return std::nullopt;
    if (pictureBytes > 0) {
        request.image = QImage(width, height, pictureFormat);
        // QImage is null when its memory cannot be allocated.
        if (request.image.isNull() || request.image.sizeInBytes() != pictureBytes)
            return std::nullopt;
        // The stream still stands at the first pixel byte, since only the header was read through
        // it.
        std::memcpy(request.image.bits(), message.constData() + stream.device()->pos(), std::size_t(pictureBytes));
    }
    return request;
}

QByteArray encode(const RecognitionReply& reply)
{
    QByteArray message;
    QDataStream stream(&message, QIODevice::WriteOnly);
    stream << quint8(reply.outcome) << reply.installedLanguages << quint32(reply.lines.size());
    for (const RecognizedLine& line : reply.lines) {
        stream << line.text << line.box << quint32(line.characterBoxes.size());
        for (const Rect& box : line.characterBoxes)
            stream << box;
    }
    return message;
}

std::optional<RecognitionReply> decodeReply(const QByteArray& message)
{
    QDataStream stream(message);
    quint8 outcome = 0;
    quint32 lineCount = 0;
    RecognitionReply reply;
    stream >> outcome >> reply.installedLanguages >> lineCount;
    // As with the task, `failed` must stay the last outcome or this bound must change.
    if (stream.status() != QDataStream::Ok || outcome > quint8(RecognitionOutcome::failed))
        return std::nullopt;
    reply.outcome = RecognitionOutcome(outcome);
    // Counts are checked against what is left as they are read, never trusted to size anything.
    for (quint32 i = 0; i < lineCount && stream.status() == QDataStream::Ok && !stream.atEnd(); ++i) {
        RecognizedLine line;
        quint32 boxCount = 0;
        stream >> line.text >> line.box >> boxCount;
        for (quint32 j = 0; j < boxCount && stream.status() == QDataStream::Ok && !stream.atEnd(); ++j) {
            Rect box;
            stream >> box;
            line.characterBoxes.push_back(box);
        }
        // The loop stops early when the data runs out, which leaves fewer boxes than announced.
        if (line.characterBoxes.size() != boxCount)
            return std::nullopt;
        reply.lines.push_back(std::move(line));
    }
    // Catches missing lines, trailing bytes and a last read that failed partway.
    if (reply.lines.size() != lineCount || !finished(stream))
        return std::nullopt;
    return reply;
}

} // namespace pelmot::RecognitionMessages
