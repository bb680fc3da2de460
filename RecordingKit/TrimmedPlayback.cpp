#include "RecordingKit/TrimmedPlayback.h"

#include "RecordingKit/VideoPlayerProcess.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pelmot {

namespace {
constexpr double seekTolerance = 0.25;

qint64 milliseconds(double seconds) { return std::llround(seconds * 1000); }
} // namespace

TrimmedPlayback::TrimmedPlayback(QObject* parent) : QObject(parent) {}

void TrimmedPlayback::attach(VideoPlayerProcess* player)
{
    m_player = player;
    connect(m_player, &VideoPlayerProcess::positionChanged, this,
            [this](qint64 position) { playerMoved(double(position) / 1000); });
    connect(m_player, &VideoPlayerProcess::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) { emit playingChanged(state == QMediaPlayer::PlayingState); });
    // A stopped player shows nothing; paused, it shows the picture at the playhead.
    connect(m_player, &VideoPlayerProcess::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::LoadedMedia && m_player->playbackState() == QMediaPlayer::StoppedState) {
            if (std::exchange(m_playWanted, false))
                m_player->play();
            else
                m_player->pause();
            // A loaded player stands at the start. A seek there would only stop its threads and
            // start them again, with the window waiting for them.
            if (milliseconds(m_position) != m_player->position()) {
                m_seeking = true;
                m_player->setPosition(milliseconds(m_position));
            }
        } else if (status == QMediaPlayer::InvalidMedia) {
            pause();
        }
    });
}

void TrimmedPlayback::setRange(double start, double end)
{
    m_start = std::max(0.0, start);
    m_end = end;
    if (isPlaying() && isLimited() && (m_position < m_start || m_position >= m_end))
        pause();
}

void TrimmedPlayback::seek(double seconds)
{
    m_position = std::max(0.0, std::isfinite(seconds) ? seconds : 0.0);
    if (isLoaded()) {
        m_seeking = true;
        m_player->setPosition(milliseconds(m_position));
    }
    emit positionChanged(m_position);
}

void TrimmedPlayback::togglePlay()
{
    if (isPlaying()) {
        pause();
        return;
    }
    // A tenth short of the end counts as the end, or Play would show one frame and stop again.
    if (isLimited() && (m_position < m_start || m_position >= m_end - 0.1))
        seek(m_start);
    if (isLoaded()) {
        m_player->play();
        return;
    }
    m_playWanted = true;
    emit playingChanged(true);
}

void TrimmedPlayback::pause()
{
    if (std::exchange(m_playWanted, false))
        emit playingChanged(false);
    if (m_player)
        m_player->pause();
}

bool TrimmedPlayback::isPlaying() const
{
    return m_playWanted || (m_player && m_player->playbackState() == QMediaPlayer::PlayingState);
}

bool TrimmedPlayback::isLoaded() const
{
    if (!m_player)
        return false;
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    return status != QMediaPlayer::NoMedia && status != QMediaPlayer::LoadingMedia;
}

void TrimmedPlayback::playerMoved(double seconds)
{
    // A seek lands a little later than it is asked for; until it has, the player still reports
    // where it was, which must neither move the playhead back nor end playback early.
    if (m_seeking && std::abs(seconds - m_position) > seekTolerance)
        return;
    m_seeking = false;
    if (isPlaying() && isLimited() && seconds >= m_end) {
        m_player->pause();
        seek(m_end);
        return;
    }
    // Only playing moves the playhead: a paused player reports back the seeks it was given.
    if (!isPlaying())
        return;
    m_position = seconds;
    emit positionChanged(m_position);
}

} // namespace pelmot
