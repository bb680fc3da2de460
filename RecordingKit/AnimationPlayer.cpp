#include "RecordingKit/AnimationPlayer.h"

#include "RecordingKit/MediaInput.h"
#include "RecordingKit/PictureDecoder.h"
#include "RecordingKit/VideoInfo.h"

#include <QDeadlineTimer>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace pelmot {

using namespace media;

namespace {
// How often a playing animation tells where it is between its frames: often enough for a playhead
// that moves smoothly and for a trim's end that stops playing in time.
constexpr double positionReportInterval = 0.04;
// The longest the player decodes before it hears the editor again.
constexpr std::chrono::milliseconds decodingSlice{15};
// A picture due this close to a time is shown at it: times are rounded to the track's base.
constexpr double timeSlack = 1e-6;

qint64 wholeMilliseconds(double seconds) { return std::llround(seconds * 1000); }

QVideoFrame videoFrameOf(const QImage& image)
{
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::pixelFormatFromImageFormat(image.format())));
    if (image.isNull() || !frame.map(QVideoFrame::WriteOnly))
        return {};
    const auto row = std::min<qsizetype>(image.bytesPerLine(), frame.bytesPerLine(0));
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0), image.constScanLine(y), std::size_t(row));
    frame.unmap();
    return frame;
}
} // namespace

AnimationPlayer::AnimationPlayer(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AnimationPlayer::tick);
}

AnimationPlayer::~AnimationPlayer() = default;

void AnimationPlayer::setSource(const QUrl& source)
{
    close();
    if (source.isEmpty()) {
        setStatus(QMediaPlayer::NoMedia);
        return;
    }
    setStatus(QMediaPlayer::LoadingMedia);
    auto input = MediaInput::open(source.toLocalFile());
    if (!input) {
        setStatus(QMediaPlayer::InvalidMedia);
        emit errorOccurred(QMediaPlayer::ResourceError, input.error());
        return;
    }
    m_input = std::make_unique<MediaInput>(std::move(*input));
    m_stream = m_input->firstVideoStream();
    m_decoder = m_stream ? PictureDecoder::open(m_stream) : nullptr;
    if (!m_decoder) {
        close();
        setStatus(QMediaPlayer::InvalidMedia);
        emit errorOccurred(QMediaPlayer::FormatError, QStringLiteral("it holds no picture that can be decoded"));
        return;
    }
    m_duration = VideoInfo::durationOf(*m_input).value_or(0);
    moveTowards(0, QDeadlineTimer(QDeadlineTimer::Forever));
    setStatus(QMediaPlayer::LoadedMedia);
}

void AnimationPlayer::close()
{
    m_timer.stop();
    m_ahead.clear();
    m_current = {};
    m_decoder.reset();
    m_input.reset();
    m_stream = nullptr;
    m_duration = 0;
    m_ended = false;
    m_shown = false;
    setState(QMediaPlayer::StoppedState);
    movedTo(0);
}

void AnimationPlayer::play()
{
    if (!m_decoder || m_state == QMediaPlayer::PlayingState)
        return;
    // As the media player does, playing from the end starts again.
    if (m_position >= m_duration)
        movedTo(0);
    m_clockFrom = m_position;
    m_clock.start();
    setStatus(QMediaPlayer::BufferedMedia);
    setState(QMediaPlayer::PlayingState);
    tick();
}

void AnimationPlayer::pause()
{
    if (!m_decoder)
        return;
    if (m_state == QMediaPlayer::PlayingState)
        movedTo(now());
    setState(QMediaPlayer::PausedState);
    tick();
}

// The position moves at once and the picture follows, as with the media player: the seeks that
// come while a picture is being found, as while the playhead is dragged, only move its goal.
void AnimationPlayer::setPosition(qint64 milliseconds)
{
    if (!m_decoder)
        return;
    const double seconds = std::clamp(double(milliseconds) / 1000, 0.0, m_duration);
    movedTo(seconds);
    if (m_status == QMediaPlayer::EndOfMedia && seconds < m_duration)
        setStatus(QMediaPlayer::BufferedMedia);
    m_clockFrom = seconds;
    m_clock.start();
    m_timer.start(0);
}

qint64 AnimationPlayer::position() const { return wholeMilliseconds(m_position); }

qint64 AnimationPlayer::duration() const { return wholeMilliseconds(m_duration); }

double AnimationPlayer::now() const
{
    return std::min(m_duration, m_clockFrom + double(m_clock.nsecsElapsed()) / 1e9);
}

// Brings the picture on screen to the position, by the clock while playing. Decoding goes on in
// slices between which the player hears the editor, and only the picture found is shown.
void AnimationPlayer::tick()
{
    const bool playing = m_state == QMediaPlayer::PlayingState;
    const double at = playing ? now() : m_position;
    if (playing)
        movedTo(at);
    if (!moveTowards(at, QDeadlineTimer(decodingSlice))) {
        m_timer.start(0);
        return;
    }
    if (m_state != QMediaPlayer::StoppedState)
        show();
    if (!playing)
        return;
    if (at >= m_duration) {
        // It stays at the end with the last picture on screen, paused, where the media player
        // stops and may show nothing.
        setState(QMediaPlayer::PausedState);
        setStatus(QMediaPlayer::EndOfMedia);
        return;
    }
    readAhead();
    double next = std::min(at + positionReportInterval, m_duration);
    if (!m_ahead.empty())
        next = std::min(next, m_ahead.front().time);
    m_timer.start(std::max(0, int(std::ceil((next - now()) * 1000))));
}

bool AnimationPlayer::moveTowards(double seconds, QDeadlineTimer deadline)
{
    // A GIF's reader can start only at its first frame, which the others are drawn over.
    if (m_current.frame && seconds + timeSlack < m_current.time) {
        m_input->seekBefore(m_stream, 0);
        m_decoder->startAt(0);
        m_ahead.clear();
        m_ended = false;
        m_current = {};
    }
    do {
        readAhead();
        if (m_ahead.empty() || (m_current.frame && m_ahead.front().time > seconds + timeSlack))
            return true;
        m_current = std::move(m_ahead.front());
        m_ahead.pop_front();
        m_shown = false;
    } while (!deadline.hasExpired());
    return false;
}

void AnimationPlayer::readAhead()
{
    const auto take = [this](const AVFrame& frame, double time) {
        if (FramePointer copy{av_frame_clone(&frame)})
            m_ahead.push_back({std::move(copy), time});
        return true;
    };
    PacketPointer packet(av_packet_alloc());
    while (m_ahead.empty() && !m_ended) {
        // A file that cannot be read on ends there, with what it showed so far.
        if (m_input->readPacket(packet.get()) < 0) {
            m_decoder->decode(nullptr, take);
            m_ended = true;
            break;
        }
        if (packet->stream_index == m_stream->index)
            m_decoder->decode(packet.get(), take);
        av_packet_unref(packet.get());
    }
}

// Only the picture that stays on screen is converted, never those a seek or a late timer passed.
void AnimationPlayer::show()
{
    if (m_shown || !m_current.frame || !m_sink)
        return;
    m_shown = true;
    m_sink->setVideoFrame(videoFrameOf(m_decoder->image(*m_current.frame)));
}

void AnimationPlayer::movedTo(double seconds)
{
    const qint64 was = position();
    m_position = seconds;
    if (position() != was)
        emit positionChanged(position());
}

void AnimationPlayer::setState(QMediaPlayer::PlaybackState state)
{
    if (std::exchange(m_state, state) != state)
        emit playbackStateChanged(state);
}

void AnimationPlayer::setStatus(QMediaPlayer::MediaStatus status)
{
    if (std::exchange(m_status, status) != status)
        emit mediaStatusChanged(status);
}

} // namespace pelmot
