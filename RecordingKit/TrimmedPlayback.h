#pragma once

#include <QObject>

namespace pelmot {

class VideoPlayerProcess;

// Keeps a player's playhead and playback within the kept part of a trimmed video: playing starts
// at the kept part's start when the playhead is outside it and pauses at its end. While paused
// the player holds the picture at the playhead, so seeking shows the frame there. The player may
// come later than the playhead: until it has loaded the video, seeks and Play are kept and
// applied once it has.
class TrimmedPlayback : public QObject {
    Q_OBJECT
public:
    explicit TrimmedPlayback(QObject* parent);

    void attach(VideoPlayerProcess* player);

    // The kept part; an end not past the start means the length is not known yet, and playback
    // then runs to the video's own end.
    void setRange(double start, double end);
    void seek(double seconds);
    void togglePlay();
    void pause();

    double position() const { return m_position; }
    bool isPlaying() const;

signals:
    void positionChanged(double seconds);
    void playingChanged(bool playing);

private:
    void playerMoved(double seconds);
    bool isLimited() const { return m_end > m_start; }
    bool isLoaded() const;

    VideoPlayerProcess* m_player = nullptr;
    double m_start = 0;
    double m_end = 0;
    double m_position = 0;
    bool m_seeking = false;
    // Play was asked for before the player could play.
    bool m_playWanted = false;
};

} // namespace pelmot
