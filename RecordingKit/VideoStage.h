#pragma once

#include <QImage>
#include <QUrl>
#include <QWidget>

#include <memory>

class QMediaPlayer;
class QVideoFrame;

namespace pelmot {

class VideoStagePicture;

// The editor's picture: the video's first frame, decoded by our own code, until the media player
// brings pictures of its own, which the stage paints as it painted that frame. The player is
// asked for once the first frame has been painted, or earlier when something needs it, and is
// made when the media backend has started, which can take seconds on a new profile; until it
// brings a picture, the stage says playback is being prepared.
class VideoStage : public QWidget {
    Q_OBJECT
public:
    VideoStage(QUrl videoURL, QWidget* parent);
    ~VideoStage() override;

    // Nothing until made.
    QMediaPlayer* player() const { return m_player; }
    // Makes the player as soon as the media backend has started; playerMade() tells when.
    void makePlayer();
    // Reads the file again, as after it was replaced.
    void reload();
    const QImage& poster() const { return m_poster; }
    bool isPreparing() const { return m_preparing; }

signals:
    void posterChanged();
    void playerMade(QMediaPlayer* player);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void loadPoster();
    void createPlayer();
    void playerReady();
    void showFrame(const QVideoFrame& frame);

    QUrl m_videoURL;
    QImage m_poster;
    QMediaPlayer* m_player = nullptr;
    std::unique_ptr<VideoStagePicture> m_frame;
    // Whether the first frame was asked for and has not come yet.
    bool m_loadingPoster = false;
    bool m_awaitingBackend = false;
    bool m_preparing = true;
};

} // namespace pelmot
