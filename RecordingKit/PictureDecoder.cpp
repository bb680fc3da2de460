#include "RecordingKit/PictureDecoder.h"

#include "RecordingKit/MediaInput.h"

namespace pelmot {

using namespace media;

PictureDecoder::PictureDecoder(CodecPointer codec, AVRational timeBase)
    : m_codec(std::move(codec)), m_timeBase(timeBase), m_frame(av_frame_alloc())
{
}

std::unique_ptr<PictureDecoder> PictureDecoder::open(const AVStream* stream, MediaInput::Decoding decoding)
{
    CodecPointer codec = MediaInput::openDecoder(stream, decoding);
    if (!codec)
        return nullptr;
    return std::unique_ptr<PictureDecoder>(new PictureDecoder(std::move(codec), stream->time_base));
}

bool PictureDecoder::decode(const AVPacket* packet, const std::function<bool(const AVFrame&, double)>& take)
{
    if (avcodec_send_packet(m_codec.get(), packet) < 0 && packet)
        return true;
    while (avcodec_receive_frame(m_codec.get(), m_frame.get()) == 0) {
        const int64_t stamp = m_frame->best_effort_timestamp;
        const bool going = stamp == AV_NOPTS_VALUE || take(*m_frame, double(stamp) * av_q2d(m_timeBase));
        av_frame_unref(m_frame.get());
        if (!going)
            return false;
    }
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
