#pragma once

#include <QObject>

class QMediaPlayer;

namespace pelmot {

// Keeps a player's playhead and playback within the kept part of a trimmed video: playing starts
// at the kept part's start when the playhead is outside it and pauses at its end. While paused
// the player holds the picture at the playhead, so seeking shows the frame there.
class TrimmedPlayback : public QObject {
    Q_OBJECT
public:
    TrimmedPlayback(QMediaPlayer* player, QObject* parent);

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

    QMediaPlayer* m_player;
    double m_start = 0;
    double m_end = 0;
    double m_position = 0;
    bool m_seeking = false;
};

} // namespace pelmot
