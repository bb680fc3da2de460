/*
 * Splits the byte stream of a local socket into messages and converts player states and pictures
 * to and from message bodies. Sending writes a five-byte header and then the body; reading waits
 * until both have arrived whole before it emits the message. A lost connection and an oversized
 * length end in the same close, which is announced once. Both ends must agree on the header and on
 * the field order of each body.
 */
#include "RecordingKit/VideoPlayerChannel.h"

#include <QDataStream>
#include <QIODevice>
#include <QLocalSocket>
#include <QtEndian>

#include <utility>

namespace pelmot {

namespace {
// A message is its body's length, its kind, then its body.
constexpr qint64 headerSize = sizeof(quint32) + sizeof(quint8);
// Above an 8K picture: anything longer is not a message of ours.
constexpr quint32 longestBody = 256u << 20;
} // namespace

QByteArray encodeState(const PlayerState& state)
{
    QByteArray body;
    // The decoder reads these fields back in exactly this order.
    QDataStream(&body, QIODevice::WriteOnly) << state.applied << state.playback << state.status << state.position;
    return body;
}

PlayerState decodeState(const QByteArray& body)
{
    PlayerState state;
    QDataStream(body) >> state.applied >> state.playback >> state.status >> state.position;
    return state;
}

QByteArray encodePicture(const QImage& picture)
{
    QByteArray body;
    {
        // Four 32-bit fields make 16 bytes. The stream is gone before the pixels are appended
        // directly to the same array.
        QDataStream header(&body, QIODevice::WriteOnly);
        header << qint32(picture.width()) << qint32(picture.height()) << qint32(picture.bytesPerLine())
               << qint32(picture.format());
    }
    body.append(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes());
    return body;
}

QImage decodePicture(const QByteArray& body)
{
    QDataStream header(body);
    qint32 width = 0;
    qint32 height = 0;
    qint32 bytesPerLine = 0;
    qint32 format = 0;
    header >> width >> height >> bytesPerLine >> format;
    const qint64 offset = header.device()->pos();
    if (header.status() != QDataStream::Ok || width <= 0 || height <= 0 || format <= QImage::Format_Invalid
        || format >= QImage::NImageFormats)
        return {};
    // Computed in 64 bits so that large dimensions cannot overflow. At 32 bits per pixel, a width
    // of 100 needs 3200 bits, hence lines of at least 400 bytes; with 50 lines, exactly 20000
    // bytes must follow the fields.
    const qint64 lineBits = qint64(width) * QImage::toPixelFormat(QImage::Format(format)).bitsPerPixel();
    if (qint64(bytesPerLine) * 8 < lineBits || qint64(bytesPerLine) * height != body.size() - offset)
        return {};
    // The picture reads its pixels where they arrived, and keeps them alive while it does.
    auto* pixels = new QByteArray(body);
    return QImage(reinterpret_cast<const uchar*>(pixels->constData() + offset), width, height, bytesPerLine,
                  QImage::Format(format), [](void* held) { delete static_cast<QByteArray*>(held); }, pixels);
}

VideoPlayerChannel::VideoPlayerChannel(QLocalSocket* socket, QObject* parent) : QObject(parent), m_socket(socket)
{
    m_socket->setParent(this);
    connect(m_socket, &QLocalSocket::readyRead, this, &VideoPlayerChannel::readMessages);
    connect(m_socket, &QLocalSocket::disconnected, this, &VideoPlayerChannel::close);
    readMessages();
}

void VideoPlayerChannel::send(quint8 kind, const QByteArray& body)
{
    char header[headerSize];
    // The length counts the body alone, in big-endian order: a 16-byte body is announced as 0, 0,
    // 0, 16, followed by the kind.
    qToBigEndian(quint32(body.size()), header);
    header[sizeof(quint32)] = char(kind);
    m_socket->write(header, headerSize);
    m_socket->write(body);
}

void VideoPlayerChannel::close()
{
    // Aborting the socket can emit disconnected, which leads back here; the flag, set first, stops
    // that second pass.
    if (std::exchange(m_closed, true))
        return;
    m_socket->abort();
    emit closed();
}

void VideoPlayerChannel::readMessages()
{
    // One readyRead may bring several messages, or just part of one. The header is only peeked at,
    // so an incomplete message stays in the socket and is examined afresh when more bytes arrive.
    while (m_socket->bytesAvailable() >= headerSize) {
        const QByteArray header = m_socket->peek(headerSize);
        const quint32 length = qFromBigEndian<quint32>(header.constData());
        if (length > longestBody) {
            close();
            return;
        }
        if (m_socket->bytesAvailable() < headerSize + length)
            return;
        m_socket->skip(headerSize);
        const QByteArray body = m_socket->read(length);
        emit received(quint8(header[sizeof(quint32)]), body);
    }
}

} // namespace pelmot
