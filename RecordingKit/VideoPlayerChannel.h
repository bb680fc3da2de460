#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>

class QLocalSocket;

namespace pelmot {

// What the video editor asks of its player process, and what that process tells it.
enum class PlayerCommand : quint8 { load, play, pause, seek, fitPictures, nextPicture };
enum class PlayerReport : quint8 { state, picture, error };

// Where the player stands, in Qt Multimedia's terms, after the commands it has `applied` (counted
// from one; only those that move it are counted).
struct PlayerState {
    quint64 applied = 0;
    qint32 playback = 0;
    qint32 status = 0;
    qint64 position = 0;
};

QByteArray encodeState(const PlayerState& state);
PlayerState decodeState(const QByteArray& body);
// The picture's pixels as they are, without compression: it goes to another process of this
// machine, many times a second.
QByteArray encodePicture(const QImage& picture);
// Null when `body` holds no whole picture.
QImage decodePicture(const QByteArray& body);

// One end of the connection between the video editor and its player process: messages of a kind
// and a body of any length, over a local socket.
class VideoPlayerChannel : public QObject {
    Q_OBJECT
public:
    // Takes `socket` over.
    VideoPlayerChannel(QLocalSocket* socket, QObject* parent);

    void send(quint8 kind, const QByteArray& body = {});

signals:
    void received(quint8 kind, const QByteArray& body);
    // The other end went away, or sent what is no message.
    void closed();

private:
    void readMessages();
    void close();

    QLocalSocket* m_socket;
    bool m_closed = false;
};

} // namespace pelmot
