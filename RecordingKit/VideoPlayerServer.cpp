/*
 * Plays a video or GIF in a separate process for an editor connected through a local socket.
 * Commands from the channel enter handle(), which applies them to the player held in the variant;
 * playback commands and the player's own signals end in a state report. Pictures take another
 * path: the sink hands frames to takeFrame(), and sendPictureIfWanted() lets one through when the
 * editor has taken the last. Until a load with a non-empty source has made a player, playback
 * commands reach nothing.
 */
#include "RecordingKit/VideoPlayerServer.h"

#include "Platform/Logging.h"
#include "RecordingKit/AnimationPlayer.h"
#include "RecordingKit/VideoExport.h"
#include "RecordingKit/VideoInfo.h"
#include "RecordingKit/VideoPlayerChannel.h"

#include <QAudioOutput>
#include <QDataStream>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QUrl>
#include <QVideoSink>

#include <type_traits>

namespace pelmot {

// The sink is a child object, so it is deleted in ~QObject, after the m_player member: the player
// held there never outlives the sink it draws to.
VideoPlayerServer::VideoPlayerServer(VideoPlayerChannel* channel) : m_channel(channel), m_sink(new QVideoSink(this))
{
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &VideoPlayerServer::takeFrame);
    connect(m_channel, &VideoPlayerChannel::received, this, &VideoPlayerServer::handle);
}

// A player that stops still sends a last frame and state changes; none may reach a channel that
// is going away.
VideoPlayerServer::~VideoPlayerServer()
{
    m_sink->disconnect(this);
    withPlayer([this](auto& player) { player.disconnect(this); });
}

template <typename Action>
void VideoPlayerServer::withPlayer(Action&& action) const
{
    // The empty alternative is dropped at compile time. The action is compiled for both player
    // types, so a method called through here must exist in both.
    std::visit(
        [&](const auto& player) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(player)>, std::monostate>)
                action(*player);
        },
        m_player);
}

void VideoPlayerServer::choosePlayer(const QUrl& source)
{
    // An empty source only unloads the player there.
    if (source.isEmpty())
        return;
    const bool gif = VideoExport::formatOf(source.toLocalFile()) == VideoExport::Format::gif;
    if (gif && !std::holds_alternative<std::unique_ptr<AnimationPlayer>>(m_player)) {
        auto player = std::make_unique<AnimationPlayer>();
        player->setVideoSink(m_sink);
        adopt(std::move(player));
    } else if (!gif && !std::holds_alternative<std::unique_ptr<QMediaPlayer>>(m_player)) {
        // The media backend starts with the first player, which can take seconds: a GIF never waits for it.
        auto player = std::make_unique<QMediaPlayer>();
        player->setAudioOutput(new QAudioOutput(player.get()));
        player->setVideoSink(m_sink);
        adopt(std::move(player));
    }
}

template <typename Player>
void VideoPlayerServer::adopt(std::unique_ptr<Player> player)
{
    // The assignment below destroys the old player; cut off first, it cannot call reportState()
    // while m_player is being changed.
    withPlayer([this](auto& previous) { previous.disconnect(this); });
    connect(player.get(), &Player::positionChanged, this, &VideoPlayerServer::reportState);
    connect(player.get(), &Player::playbackStateChanged, this, &VideoPlayerServer::reportState);
    connect(player.get(), &Player::mediaStatusChanged, this, &VideoPlayerServer::reportState);
    connect(player.get(), &Player::errorOccurred, this, [this](QMediaPlayer::Error, const QString& message) {
        m_channel->send(quint8(PlayerReport::error), message.toUtf8());
    });
    m_player = std::move(player);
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
    // Declared last, so destroyed first: its destructor disconnects while the channel it points to
    // still exists.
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
        // The turn is set before the source, so the new video's first frame is already fitted with
        // it.
        m_picture.setTurn(PictureTurn{VideoInfo::clockwiseRotation(source.toLocalFile())});
        choosePlayer(source);
        withPlayer([&](auto& player) { player.setSource(source); });
        break;
    }
    case PlayerCommand::play:
        withPlayer([](auto& player) { player.play(); });
        break;
    case PlayerCommand::pause:
        withPlayer([](auto& player) { player.pause(); });
        break;
    case PlayerCommand::seek: {
        qint64 position = 0;
        arguments >> position;
        withPlayer([position](auto& player) { player.setPosition(position); });
        break;
    }
    case PlayerCommand::fitPictures:
        arguments >> m_bounds;
        // Marks the held frame as unsent, so a paused video is refitted to the new size without a
        // new frame arriving.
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
    // Load, play, pause and seek count; the picture commands return earlier, so load, fitPictures,
    // play gives 2. A report triggered while a command still runs carries the old count.
    ++m_applied;
    reportState();
}

void VideoPlayerServer::reportState()
{
    PlayerState state{m_applied, QMediaPlayer::StoppedState, QMediaPlayer::NoMedia, 0};
    withPlayer([&state](const auto& player) {
        state.playback = player.playbackState();
        state.status = player.mediaStatus();
        state.position = player.position();
    });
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
    // With bounds set and frames A, B and C arriving in a row, A is sent and clears
    // m_pictureTaken, B and C merely replace the held frame, and the next nextPicture command
    // sends C.
    if (!m_pictureTaken || !m_pictureChanged || m_bounds.isEmpty())
        return;
    const QImage& picture = m_picture.picture(m_bounds);
    // Cleared even when the conversion fails, so a bad frame is not tried again; m_pictureTaken
    // stays true then, and the next frame can still go out.
    m_pictureChanged = false;
    if (picture.isNull())
        return;
    m_pictureTaken = false;
    m_channel->send(quint8(PlayerReport::picture), encodePicture(picture));
}

} // namespace pelmot
