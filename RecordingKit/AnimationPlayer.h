#pragma once

// Internal to RecordingKit: carries the codec library's types.

#include "RecordingKit/FFmpegPointers.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <deque>
#include <memory>

class QVideoSink;

namespace pelmot {

class MediaInput;
class PictureDecoder;

// Plays a GIF as Qt's media player plays a video, with the same operations, states and signals,
// through the engine's own decoder: each frame shows for as long as the file says. The media
// backend shows a GIF's frames all at once and then stands still. A GIF has no sound.
class AnimationPlayer : public QObject {
    Q_OBJECT
public:
    explicit AnimationPlayer(QObject* parent = nullptr);
    ~AnimationPlayer() override;

    void setVideoSink(QVideoSink* sink) { m_sink = sink; }
    // Reads the file at once: the status is loaded or invalid when this returns.
    void setSource(const QUrl& source);
    void play();
    void pause();
    void setPosition(qint64 milliseconds);

    QMediaPlayer::PlaybackState playbackState() const { return m_state; }
    QMediaPlayer::MediaStatus mediaStatus() const { return m_status; }
    qint64 position() const;
    qint64 duration() const;

signals:
    void playbackStateChanged(QMediaPlayer::PlaybackState state);
    void mediaStatusChanged(QMediaPlayer::MediaStatus status);
    void positionChanged(qint64 milliseconds);
    void errorOccurred(QMediaPlayer::Error error, const QString& message);

private:
    struct Picture {
        media::FramePointer frame;
        // When it is shown from, in seconds.
        double time = 0;
    };

    void close();
    void tick();
    // Makes the picture on screen at `seconds` the current one, reading on from the one there or,
    // back in time, from the start; false when `deadline` came first, with the goal not reached.
    bool moveTowards(double seconds, QDeadlineTimer deadline);
    // Reads until a picture is waiting or the track has ended.
    void readAhead();
    void show();
    double now() const;
    void setState(QMediaPlayer::PlaybackState state);
    void setStatus(QMediaPlayer::MediaStatus status);
    void movedTo(double seconds);

    QVideoSink* m_sink = nullptr;
    std::unique_ptr<MediaInput> m_input;
    AVStream* m_stream = nullptr;
    std::unique_ptr<PictureDecoder> m_decoder;
    double m_duration = 0;
    Picture m_current;
    std::deque<Picture> m_ahead;
    bool m_ended = false;
    // The current picture has been given to the sink.
    bool m_shown = false;
    double m_position = 0;
    // While playing, the position is where playing started plus the time since.
    QElapsedTimer m_clock;
    double m_clockFrom = 0;
    QTimer m_timer;
    QMediaPlayer::PlaybackState m_state = QMediaPlayer::StoppedState;
    QMediaPlayer::MediaStatus m_status = QMediaPlayer::NoMedia;
};

} // namespace pelmot
