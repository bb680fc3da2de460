#pragma once

#include <QImage>
#include <QUrl>
#include <QWidget>

namespace pelmot {

class VideoPlayerProcess;

// The editor's picture: the video's first frame, decoded by our own code, until the media player
// brings pictures of its own, which the stage paints as it painted that frame. The player is
// asked for once the first frame has been painted, or earlier when something needs it; its process
// starts the media backend, which can take seconds on a new profile. Until it brings a picture,
// the stage says playback is being prepared.
class VideoStage : public QWidget {
    Q_OBJECT
public:
    VideoStage(QUrl videoURL, QWidget* parent);
    ~VideoStage() override;

    // Nothing until made.
    VideoPlayerProcess* player() const { return m_player; }
    // playerMade() tells when it is made.
    void makePlayer();
    // Reads the file again, as after it was replaced.
    void reload();
    const QImage& poster() const { return m_poster; }
    bool isPreparing() const { return m_preparing; }

signals:
    void posterChanged();
    void playerMade(VideoPlayerProcess* player);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadPoster();
    void playerReady();
    QSize pictureBounds() const;

    QUrl m_videoURL;
    QImage m_poster;
    VideoPlayerProcess* m_player = nullptr;
    // Whether the first frame was asked for and has not come yet.
    bool m_loadingPoster = false;
    bool m_preparing = true;
};

} // namespace pelmot
