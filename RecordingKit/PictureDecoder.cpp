/*
 * Decodes one track's packets and hands the pictures to a callback, from a chosen start time on.
 * decodeFrom seeks, resets through startAt and feeds decode, which passes each picture to hand.
 * The latest picture before the start is held back, since it may be the one on screen then. The
 * callback ends the work by answering false.
 */
#include "RecordingKit/PictureDecoder.h"

#include "RecordingKit/MediaInput.h"

#include <utility>

namespace pelmot {

using namespace media;

namespace {
// A picture this close to the start counts as shown from it: times are rounded to the track's base.
constexpr double sameTime = 1e-6;
} // namespace

PictureDecoder::PictureDecoder(CodecPointer codec, const AVStream* stream)
    : m_codec(std::move(codec)), m_stream(stream), m_frame(av_frame_alloc())
{
}

std::unique_ptr<PictureDecoder> PictureDecoder::open(const AVStream* stream, MediaInput::Decoding decoding)
{
    CodecPointer codec = MediaInput::openDecoder(stream, decoding);
    if (!codec)
        return nullptr;
    return std::unique_ptr<PictureDecoder>(new PictureDecoder(std::move(codec), stream));
}

void PictureDecoder::startAt(double seconds)
{
    // Drops pictures from before a seek, and lets a decoder already drained by a null packet take
    // packets again.
    avcodec_flush_buffers(m_codec.get());
    m_start = seconds;
    m_earlier.reset();
}

bool PictureDecoder::decode(const AVPacket* packet, const Take& take)
{
    // A refused packet is skipped; a null one goes on regardless, so that the held picture still
    // comes out.
    if (avcodec_send_packet(m_codec.get(), packet) < 0 && packet)
        return true;
    while (avcodec_receive_frame(m_codec.get(), m_frame.get()) == 0) {
        const int64_t stamp = m_frame->best_effort_timestamp;
        const bool going = stamp == AV_NOPTS_VALUE || hand(*m_frame, double(stamp) * av_q2d(m_stream->time_base), take);
        av_frame_unref(m_frame.get());
        if (!going)
            return false;
    }
    if (!packet && m_earlier) {
        // Nothing came after the picture on screen at the start: it lasts to the end.
        const FramePointer earlier = std::move(m_earlier);
        return take(*earlier, m_start);
    }
    return true;
}

bool PictureDecoder::hand(const AVFrame& frame, double time, const Take& take)
{
    if (time < m_start - sameTime) {
        m_earlier.reset(av_frame_clone(&frame));
        return true;
    }
    // With a start of 2.0 and pictures at 1.96 and 2.04, the first is taken as 2.0, then the
    // second as 2.04. A picture at 2.0 itself displaces the held one.
    const FramePointer earlier = std::move(m_earlier);
    if (earlier && time > m_start + sameTime && !take(*earlier, m_start))
        return false;
    return take(frame, time);
}

bool PictureDecoder::decodeFrom(MediaInput& input, double seconds, const Take& take, int packetLimit)
{
    if (seconds > 0)
        input.seekBefore(m_stream, seconds);
    startAt(seconds);
    PacketPointer packet(av_packet_alloc());
    bool going = true;
    int read = 0;
    for (int count = 0; going && count < packetLimit && (read = input.readPacket(packet.get())) >= 0; ++count) {
        if (packet->stream_index == m_stream->index)
            going = decode(packet.get(), take);
        av_packet_unref(packet.get());
    }
    if (read < 0 && (read != AVERROR_EOF || input.missingEnd(m_stream)))
        return false;
    // Reached also when packetLimit ended the loop, so pictures still inside the decoder come out.
    if (going)
        decode(nullptr, take);
    return true;
}

QImage PictureDecoder::image(const AVFrame& frame, QSize size)
{
    if (size.isEmpty())
        size = QSize(frame.width, frame.height);
    return m_scaler.image(frame.data, frame.linesize, {frame.width, frame.height, AVPixelFormat(frame.format)},
                          {frame.colorspace, frame.color_range == AVCOL_RANGE_JPEG}, size);
}

} // namespace pelmot
