#include "RecordingKit/VideoPlayerServer.h"

#include "Platform/Logging.h"
#include "RecordingKit/VideoInfo.h"
#include "RecordingKit/VideoPlayerChannel.h"

#include <QAudioOutput>
#include <QDataStream>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QUrl>
#include <QVideoSink>

namespace pelmot {

VideoPlayerServer::VideoPlayerServer(VideoPlayerChannel* channel) : m_channel(channel), m_sink(new QVideoSink(this))
{
    m_player.setAudioOutput(new QAudioOutput(&m_player));
    m_player.setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &VideoPlayerServer::takeFrame);
    connect(&m_player, &QMediaPlayer::positionChanged, this, &VideoPlayerServer::reportState);
    connect(&m_player, &QMediaPlayer::playbackStateChanged, this, &VideoPlayerServer::reportState);
    connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, &VideoPlayerServer::reportState);
    connect(&m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& message) {
        m_channel->send(quint8(PlayerReport::error), message.toUtf8());
    });
    connect(m_channel, &VideoPlayerChannel::received, this, &VideoPlayerServer::handle);
}

// A player that stops still sends a last frame and state changes; none may reach a channel that
// is going away.
VideoPlayerServer::~VideoPlayerServer()
{
    m_sink->disconnect(this);
    m_player.disconnect(this);
}

int VideoPlayerServer::run(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    // The player shows nothing on a screen of its own: its pictures go to the editor.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    auto* socket = new QLocalSocket;
    socket->connectToServer(QString::fromLocal8Bit(argv[2]));
    if (!socket->waitForConnected(5000)) {
        qCWarning(lcRecording) << "The video player could not reach its editor:" << socket->errorString();
        delete socket;
        return 1;
    }
    VideoPlayerChannel channel(socket, nullptr);
    QObject::connect(&channel, &VideoPlayerChannel::closed, &app, &QCoreApplication::quit);
    VideoPlayerServer server(&channel);
    return QGuiApplication::exec();
}

void VideoPlayerServer::handle(quint8 kind, const QByteArray& body)
{
    QDataStream arguments(body);
    switch (PlayerCommand(kind)) {
    case PlayerCommand::load: {
        QUrl source;
        arguments >> source;
        m_picture.setTurn(PictureTurn{VideoInfo::clockwiseRotation(source.toLocalFile())});
        m_player.setSource(source);
        break;
    }
    case PlayerCommand::play:
        m_player.play();
        break;
    case PlayerCommand::pause:
        m_player.pause();
        break;
    case PlayerCommand::seek: {
        qint64 position = 0;
        arguments >> position;
        m_player.setPosition(position);
        break;
    }
    case PlayerCommand::fitPictures:
        arguments >> m_bounds;
        m_pictureChanged = m_picture.hasFrame();
        sendPictureIfWanted();
        return;
    case PlayerCommand::nextPicture:
        m_pictureTaken = true;
        sendPictureIfWanted();
        return;
    default:
        return;
    }
    ++m_applied;
    reportState();
}

void VideoPlayerServer::reportState()
{
    const PlayerState state{m_applied, m_player.playbackState(), m_player.mediaStatus(), m_player.position()};
    m_channel->send(quint8(PlayerReport::state), encodeState(state));
}

void VideoPlayerServer::takeFrame(const QVideoFrame& frame)
{
    if (!frame.isValid())
        return;
    m_picture.setFrame(frame);
    m_pictureChanged = true;
    sendPictureIfWanted();
}

// A playing video brings more frames than the editor may paint; those that come while it has not
// taken the last one are skipped, and only the newest is converted and sent.
void VideoPlayerServer::sendPictureIfWanted()
{
    if (!m_pictureTaken || !m_pictureChanged || m_bounds.isEmpty())
        return;
    const QImage& picture = m_picture.picture(m_bounds);
    m_pictureChanged = false;
    if (picture.isNull())
        return;
    m_pictureTaken = false;
    m_channel->send(quint8(PlayerReport::picture), encodePicture(picture));
}

} // namespace pelmot
