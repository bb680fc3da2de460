#include "RecordingKit/PictureDecoder.h"

#include "RecordingKit/MediaInput.h"

#include <cstdlib>

namespace pelmot {

using namespace media;

namespace {
constexpr qsizetype rowAlignment = 64;
}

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
    // The scaler's vector code writes whole blocks of pixels, past the end of a row whose width is
    // not a multiple of the block, and so past the end of a picture's last row: every row gets room
    // for a block and the picture a spare row.
    const qsizetype stride = (qsizetype(size.width()) * 4 + rowAlignment - 1) / rowAlignment * rowAlignment;
    auto* pixels = static_cast<uchar*>(std::malloc(std::size_t(stride) * std::size_t(size.height() + 1)));
    if (!pixels)
        return {};
    QImage image(pixels, size.width(), size.height(), stride, QImage::Format_RGB32, &std::free, pixels);
    const YUVColours colours{frame.colorspace, frame.color_range == AVCOL_RANGE_JPEG};
    SwsContext* scaler = m_scaler.context({frame.width, frame.height, AVPixelFormat(frame.format)},
                                          {size.width(), size.height(), AV_PIX_FMT_BGRA}, colours, SWS_BICUBIC);
    if (!scaler || image.isNull())
        return {};
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, planes, strides);
    return image;
}

} // namespace pelmot
