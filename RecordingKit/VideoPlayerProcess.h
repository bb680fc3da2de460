#pragma once

#include "RecordingKit/VideoPlayerChannel.h"

#include <QImage>
#include <QMediaPlayer>
#include <QObject>
#include <QUrl>

#include <memory>

class QLocalServer;
class QProcess;

namespace pelmot {

namespace platform {
class TemporaryFolder;
}

// The video editor's media player, run in a process of its own that ends with this object. A
// media backend, once started, keeps its plugins and their memory for as long as its process
// lives, and the tray application lives for days. Playing in a process that exits when the
// editor closes gives all of it back. It plays as Qt's media player does, whose states it
// reports: play and pause change the state at once, what the player does with them follows.
class VideoPlayerProcess : public QObject {
    Q_OBJECT
public:
    explicit VideoPlayerProcess(QObject* parent);
    ~VideoPlayerProcess() override;

    void setSource(const QUrl& source);
    void play();
    void pause();
    void setPosition(qint64 milliseconds);
    // Pictures come fitted into `bounds` pixels, never enlarged.
    void fitPictures(QSize bounds);

    QMediaPlayer::PlaybackState playbackState() const { return QMediaPlayer::PlaybackState(m_state.playback); }
    QMediaPlayer::MediaStatus mediaStatus() const { return QMediaPlayer::MediaStatus(m_state.status); }
    qint64 position() const { return m_state.position; }
    // The player's latest picture; null until it has shown one.
    const QImage& picture() const { return m_picture; }

signals:
    void playbackStateChanged(QMediaPlayer::PlaybackState state);
    void mediaStatusChanged(QMediaPlayer::MediaStatus status);
    void positionChanged(qint64 milliseconds);
    void pictureChanged();
    // The player cannot play its source, or its process ended.
    void errorOccurred(const QString& message);

private:
    void start();
    void accept();
    void changePlayback(PlayerCommand command, QMediaPlayer::PlaybackState playback);
    void command(PlayerCommand command, const QByteArray& arguments = {});
    void send(PlayerCommand command, const QByteArray& arguments);
    void received(quint8 kind, const QByteArray& body);
    void apply(const PlayerState& state);
    void fail(const QString& message);
    bool canPlay() const;

    std::unique_ptr<platform::TemporaryFolder> m_folder;
    QLocalServer* m_server = nullptr;
    QProcess* m_process = nullptr;
    VideoPlayerChannel* m_channel = nullptr;
    // What was said before the process connected, said once it has.
    QList<std::pair<PlayerCommand, QByteArray>> m_waiting;
    QUrl m_source;
    PlayerState m_state;
    // Commands that move the player, as the player counts them.
    quint64 m_sent = 0;
    QImage m_picture;
    bool m_failed = false;
};

} // namespace pelmot
