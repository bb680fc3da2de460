/*
 * Reads the first video stream of a file as timed samples, either compressed packets or decoded
 * pictures. open() makes the reader, begin() sets the range and seeks, and copyNextSample() is
 * then called until it gives nothing. Both modes draw on readPacket() and share m_ended, which is
 * set once the range, the file or the reading ends; m_failure tells an error from a plain end.
 * Sample times are relative to the span's offset.
 */
#include "RecordingKit/VideoTrackReader.h"

#include "Localization/L10n.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace pelmot {

using namespace media;

namespace {
// A picture this close to the end is past it: times are rounded to the track's base.
constexpr double sameTime = 1e-9;

std::chrono::nanoseconds inFile(double seconds) { return std::chrono::nanoseconds(std::llround(seconds * 1e9)); }
} // namespace

VideoTrackReader::VideoTrackReader(MediaInput input, AVStream* stream, Mode mode, std::stop_token stop)
    : m_input(std::move(input)), m_stream(stream), m_mode(mode), m_stop(std::move(stop))
{
}

std::expected<std::unique_ptr<VideoTrackReader>, QString> VideoTrackReader::open(const QString& source, Mode mode,
                                                                                 std::stop_token stop)
{
    auto input = MediaInput::open(source);
    if (!input)
        return std::unexpected(input.error());
    AVStream* stream = input->firstVideoStream();
    if (!stream)
        return std::unexpected(L("%@ has no video.", QFileInfo(source).fileName()));
    std::unique_ptr<VideoTrackReader> reader(new VideoTrackReader(std::move(*input), stream, mode, std::move(stop)));
    // A decoder exists in pictures mode alone; begin() tells the modes apart by it.
    if (mode == Mode::pictures && !(reader->m_decoder = PictureDecoder::open(stream)))
        return std::unexpected(L("This video’s format can’t be exported."));
    return reader;
}

void VideoTrackReader::begin(double start, double end)
{
    m_span = {start, end, start};
    // Reading starts at the key frame before the range, so the picture on screen when it begins
    // can be decoded.
    if (start > 0)
        m_input.seekBefore(m_stream, start);
    if (m_decoder)
        m_decoder->startAt(start);
    else
        findCopyStart();
}

// Copied packets can be decoded only from a key frame on. If the range starts at 5 s and the key
// frame is at 3.2 s, the offset becomes 3.2, so that frame gets time 0 and the picture at 5 s gets
// 1.8. A key frame after the start leaves the offset at 5.
void VideoTrackReader::findCopyStart()
{
    while (PacketPointer packet = readPacket()) {
        if (packet->pts == AV_NOPTS_VALUE || !(packet->flags & AV_PKT_FLAG_KEY))
            continue;
        m_span.offset = std::min(double(packet->pts) * av_q2d(m_stream->time_base), m_span.start);
        // The same offset in the stream's ticks: 3.2 s in a 1/90000 base is 288000.
        m_copyOffset = av_rescale_q(std::llround(m_span.offset * AV_TIME_BASE), AV_TIME_BASE_Q, m_stream->time_base);
        // This packet is already consumed from the file, so nextPacket() hands it out first.
        m_first = std::move(packet);
        return;
    }
}

PacketPointer VideoTrackReader::readPacket()
{
    PacketPointer packet(av_packet_alloc());
    while (!m_ended && !m_stop.stop_requested()) {
        const int read = m_input.readPacket(packet.get());
        if (read == AVERROR_EOF) {
            // When missingEnd() returns something, the end of the file counts as a failure rather
            // than a normal end.
            if (auto missing = m_input.missingEnd(m_stream))
                m_failure = TrackReadFailure{false, *missing};
            break;
        }
        if (read < 0) {
            m_failure = TrackReadFailure{true, describe(read)};
            break;
        }
        if (packet->stream_index == m_stream->index)
            return packet;
        av_packet_unref(packet.get());
    }
    m_ended = true;
    return nullptr;
}

std::optional<MediaSample> VideoTrackReader::copyNextSample()
{
    return m_mode == Mode::packets ? nextPacket() : nextPicture();
}

std::optional<MediaSample> VideoTrackReader::nextPacket()
{
    for (;;) {
        PacketPointer packet = m_first ? std::move(m_first) : readPacket();
        if (!packet)
            return std::nullopt;
        if (packet->pts == AV_NOPTS_VALUE)
            continue;
        const double time = double(packet->pts) * av_q2d(m_stream->time_base);
        if (time >= m_span.end - sameTime) {
            m_ended = true;
            return std::nullopt;
        }
        packet->pts -= m_copyOffset;
        // Both stamps move by the same amount, which keeps the gap between decoding and showing.
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts -= m_copyOffset;
        return MediaSample{inFile(time - m_span.offset), std::shared_ptr<const AVPacket>(packet.release(), PacketDeleter())};
    }
}

std::optional<MediaSample> VideoTrackReader::nextPicture()
{
    const auto take = [this](const AVFrame& frame, double time) {
        if (time >= m_span.end - sameTime) {
            m_ended = true;
            return false;
        }
        QImage image = m_decoder->image(frame);
        if (image.isNull()) {
            m_failure = TrackReadFailure{false, QStringLiteral("cannot convert a %1×%2 picture").arg(frame.width).arg(frame.height)};
            m_ended = true;
            return false;
        }
        m_pictures.emplace_back(std::move(image), time);
        return true;
    };
    // One packet can yield no picture or several, hence the queue. At a normal end of file a null
    // packet, FFmpeg's way to drain a decoder, brings out pictures still held back; readPacket()
    // has set m_ended by then, so the loop runs no further.
    while (m_pictures.empty() && !m_ended) {
        if (PacketPointer packet = readPacket())
            m_decoder->decode(packet.get(), take);
        else if (!m_failure && !m_stop.stop_requested())
            m_decoder->decode(nullptr, take);
    }
    // Pictures queued before the end or a failure are still handed out, one per call; a stop holds
    // them back.
    if (m_pictures.empty() || m_stop.stop_requested())
        return std::nullopt;
    auto [image, time] = std::move(m_pictures.front());
    m_pictures.pop_front();
    return MediaSample{inFile(time - m_span.offset), std::make_shared<const QImage>(std::move(image))};
}

} // namespace pelmot
