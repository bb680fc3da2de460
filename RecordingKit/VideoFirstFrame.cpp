#include "RecordingKit/VideoFirstFrame.h"

#include "RecordingKit/FFmpegPointers.h"

#include <memory>

namespace pelmot {

namespace {

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

// A file that never yields a picture (all audio up front, a broken stream) is given up on after
// this many packets rather than read to its end.
constexpr int packetLimit = 2000;

QImage toImage(const AVFrame& frame, QSize bounds)
{
    QSize size(frame.width, frame.height);
    if (size.width() > bounds.width() || size.height() > bounds.height())
        size = size.scaled(bounds, Qt::KeepAspectRatio);
    size = size.expandedTo(QSize(1, 1));
    ffmpeg::ScalePointer scaler(
        sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), size.width(), size.height(),
                       AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler)
        return {};
    QImage image(size, QImage::Format_ARGB32);
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    return image;
}

} // namespace

std::optional<QImage> videoFirstFrame(const QString& path, QSize bounds)
{
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::unique_ptr<AVFormatContext, InputCloser> input(opened);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return std::nullopt;
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return std::nullopt;
    ffmpeg::CodecPointer decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), input->streams[stream]->codecpar) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return std::nullopt;

    ffmpeg::PacketPointer packet(av_packet_alloc());
    ffmpeg::FramePointer frame(av_frame_alloc());
    bool draining = false;
    for (int read = 0; read < packetLimit;) {
        if (!draining) {
            if (av_read_frame(input.get(), packet.get()) < 0) {
                draining = true;
                avcodec_send_packet(decoder.get(), nullptr);
            } else {
                ++read;
                const bool ours = packet->stream_index == stream;
                if (ours)
                    avcodec_send_packet(decoder.get(), packet.get());
                av_packet_unref(packet.get());
                if (!ours)
                    continue;
            }
        }
        const int received = avcodec_receive_frame(decoder.get(), frame.get());
        if (received == 0) {
            QImage image = toImage(*frame, bounds);
            if (image.isNull())
                return std::nullopt;
            return image;
        }
        if (received != AVERROR(EAGAIN))
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace pelmot
