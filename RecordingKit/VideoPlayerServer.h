#pragma once

#include "RecordingKit/VideoStagePicture.h"

#include <QMediaPlayer>
#include <QObject>
#include <QSize>

#include <memory>
#include <variant>

class QVideoFrame;
class QVideoSink;

namespace pelmot {

class AnimationPlayer;
class VideoPlayerChannel;

// The video editor's media player, in the process the editor starts for it: it plays what the
// editor asks, tells it where it stands after each command and as it plays, and sends its
// pictures fitted to the editor's stage, the next one only after the editor has taken the last.
// A video plays through the media backend, a GIF through the engine's own decoder.
class VideoPlayerServer : public QObject {
public:
    explicit VideoPlayerServer(VideoPlayerChannel* channel);
    ~VideoPlayerServer() override;

    // The process's whole life: `argv[2]` names the editor's socket. Ends when the editor closes
    // the connection or goes away.
    static int run(int argc, char** argv);

private:
    void handle(quint8 kind, const QByteArray& body);
    // Makes the player that plays `source`, unless the one there does.
    void choosePlayer(const QUrl& source);
    template <typename Player>
    void adopt(std::unique_ptr<Player> player);
    // Runs `action` with the player; nothing before a source was given.
    template <typename Action>
    void withPlayer(Action&& action) const;
    void reportState();
    void takeFrame(const QVideoFrame& frame);
    void sendPictureIfWanted();

    VideoPlayerChannel* m_channel;
    std::variant<std::monostate, std::unique_ptr<QMediaPlayer>, std::unique_ptr<AnimationPlayer>> m_player;
    QVideoSink* m_sink;
    VideoStagePicture m_picture;
    QSize m_bounds;
    quint64 m_applied = 0;
    // The editor has taken the last picture sent.
    bool m_pictureTaken = true;
    // A frame, or the bounds, changed since the last picture was sent.
    bool m_pictureChanged = false;
};

} // namespace pelmot
