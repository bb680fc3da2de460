#include "RecordingKit/VideoPlayerProcess.h"

#include "Platform/Logging.h"
#include "Platform/PrivateFolders.h"
#include "Platform/ProgramMode.h"
#include "RecordingKit/VideoPlayerServer.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>

#include <utility>

#include <sys/socket.h>

namespace pelmot {

namespace {
constexpr const char* playerMode = "--play-video";
// Any program that can open the editor can also be its player.
const platform::ProgramMode playerProgramMode(playerMode, &VideoPlayerServer::run);

// The process at the other end of a local connection, or -1 when the system does not say.
qint64 peerProcess(qintptr socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socket), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return credentials.pid;
}

bool movesThePlayer(PlayerCommand command)
{
    return command != PlayerCommand::fitPictures && command != PlayerCommand::nextPicture;
}

template<typename T>
QByteArray encoded(const T& value)
{
    QByteArray body;
    QDataStream stream(&body, QIODevice::WriteOnly);
    stream << value;
    return body;
}
} // namespace

VideoPlayerProcess::VideoPlayerProcess(QObject* parent) : QObject(parent)
{
    m_state.playback = QMediaPlayer::StoppedState;
    m_state.status = QMediaPlayer::NoMedia;
    // Started from the event loop, so that whoever made this object hears of a start that fails.
    QMetaObject::invokeMethod(this, &VideoPlayerProcess::start, Qt::QueuedConnection);
}

VideoPlayerProcess::~VideoPlayerProcess()
{
    // The player keeps nothing worth a goodbye.
    if (m_channel)
        m_channel->disconnect(this);
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

void VideoPlayerProcess::start()
{
    if (!platform::ProgramMode::isServed()) {
        fail(QStringLiteral("this program cannot be started as a player"));
        return;
    }
    auto folder = platform::TemporaryFolder::create(QStringLiteral("PelmotPlayer"));
    if (!folder) {
        fail(folder.error().message);
        return;
    }
    m_folder = std::make_unique<platform::TemporaryFolder>(std::move(*folder));
    const QString address = m_folder->filePath(QStringLiteral("player"));
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(address)) {
        fail(m_server->errorString());
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &VideoPlayerProcess::accept);
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(m_process, &QProcess::errorOccurred, this, [this] { fail(m_process->errorString()); });
    connect(m_process, &QProcess::finished, this,
            [this](int status) { fail(QStringLiteral("its process ended with status %1").arg(status)); });
    m_process->start(QCoreApplication::applicationFilePath(), {QLatin1String(playerMode), address});
}

// Only the process started here is let in; the address is in a private folder, and the check
// also holds when something else of this user's finds it.
void VideoPlayerProcess::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (m_channel || peerProcess(socket->socketDescriptor()) != m_process->processId()) {
            delete socket;
            continue;
        }
        m_channel = new VideoPlayerChannel(socket, this);
        connect(m_channel, &VideoPlayerChannel::received, this, &VideoPlayerProcess::received);
        connect(m_channel, &VideoPlayerChannel::closed, this, [this] { fail(QStringLiteral("it closed the connection")); });
    }
    if (!m_channel)
        return;
    m_server->close();
    m_folder.reset();
    for (const auto& [command, arguments] : std::exchange(m_waiting, {}))
        send(command, arguments);
}

void VideoPlayerProcess::setSource(const QUrl& source)
{
    m_source = source;
    command(PlayerCommand::load, encoded(source));
    PlayerState loading = m_state;
    loading.playback = QMediaPlayer::StoppedState;
    loading.status = source.isEmpty() ? QMediaPlayer::NoMedia : QMediaPlayer::LoadingMedia;
    loading.position = 0;
    // The last picture stays until the new source brings one, as a replaced file is most often
    // the same video.
    apply(loading);
}

void VideoPlayerProcess::play() { changePlayback(PlayerCommand::play, QMediaPlayer::PlayingState); }

void VideoPlayerProcess::pause() { changePlayback(PlayerCommand::pause, QMediaPlayer::PausedState); }

void VideoPlayerProcess::changePlayback(PlayerCommand command, QMediaPlayer::PlaybackState playback)
{
    this->command(command);
    if (canPlay()) {
        PlayerState changed = m_state;
        changed.playback = playback;
        apply(changed);
    }
}

void VideoPlayerProcess::setPosition(qint64 milliseconds) { command(PlayerCommand::seek, encoded(milliseconds)); }

void VideoPlayerProcess::fitPictures(QSize bounds) { command(PlayerCommand::fitPictures, encoded(bounds)); }

bool VideoPlayerProcess::canPlay() const
{
    return !m_failed && !m_source.isEmpty() && mediaStatus() != QMediaPlayer::InvalidMedia;
}

// A player that has failed hears nothing more: its process is gone or going.
void VideoPlayerProcess::command(PlayerCommand command, const QByteArray& arguments)
{
    if (m_failed)
        return;
    if (movesThePlayer(command))
        ++m_sent;
    if (m_channel)
        send(command, arguments);
    else
        m_waiting.append({command, arguments});
}

void VideoPlayerProcess::send(PlayerCommand command, const QByteArray& arguments)
{
    m_channel->send(quint8(command), arguments);
}

void VideoPlayerProcess::received(quint8 kind, const QByteArray& body)
{
    switch (PlayerReport(kind)) {
    case PlayerReport::state: {
        // A report from before the player had our last command would undo what that command
        // changed here already; the player reports again once it has it.
        const PlayerState reported = decodeState(body);
        if (reported.applied == m_sent)
            apply(reported);
        break;
    }
    case PlayerReport::picture:
        m_picture = decodePicture(body);
        send(PlayerCommand::nextPicture, {});
        if (!m_picture.isNull())
            emit pictureChanged();
        break;
    case PlayerReport::error:
        qCWarning(lcRecording) << "The video player cannot play" << m_source << ":" << QString::fromUtf8(body);
        emit errorOccurred(QString::fromUtf8(body));
        break;
    }
}

void VideoPlayerProcess::apply(const PlayerState& state)
{
    const PlayerState was = std::exchange(m_state, state);
    if (was.status != state.status)
        emit mediaStatusChanged(mediaStatus());
    if (was.playback != state.playback)
        emit playbackStateChanged(playbackState());
    if (was.position != state.position)
        emit positionChanged(position());
}

void VideoPlayerProcess::fail(const QString& message)
{
    if (std::exchange(m_failed, true))
        return;
    qCWarning(lcRecording) << "The video player stopped:" << message;
    m_waiting.clear();
    PlayerState stopped = m_state;
    stopped.playback = QMediaPlayer::StoppedState;
    stopped.status = QMediaPlayer::InvalidMedia;
    apply(stopped);
    emit errorOccurred(message);
}

} // namespace pelmot
