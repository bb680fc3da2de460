#pragma once

// Owning pointers for the codec library's objects, shared by the engine's readers and writers.
// Only RecordingKit's own sources include this: the library's headers stay out of every public one.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "Localization/L10n.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

namespace pelmot::media {

// The library's words for an error, except for a disk that refuses a file: that is said in the
// interface language, as every other failed save says it.
inline QString describe(int code)
{
    switch (code) {
    case AVERROR(ENOSPC):
    case AVERROR(EDQUOT):
        return L("there isn’t enough free space on the disk");
    case AVERROR(EFBIG):
        return L("the file is larger than its disk or the system allows");
    case AVERROR(EROFS):
        return L("the disk is read-only");
    case AVERROR(EACCES):
    case AVERROR(EPERM):
        return L("you may not write to the folder");
    default:
        break;
    }
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct ResampleDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct InputDeleter {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
using CodecPointer = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePointer = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPointer = std::unique_ptr<AVPacket, PacketDeleter>;
using ScalePointer = std::unique_ptr<SwsContext, ScaleDeleter>;
using ResamplePointer = std::unique_ptr<SwrContext, ResampleDeleter>;
using InputPointer = std::unique_ptr<AVFormatContext, InputDeleter>;

// Converts frames like `frame` to interleaved float with `channels` channels at `rate`; none when
// the library cannot. A frame that does not say which channel is which gets the usual layout.
inline ResamplePointer floatResampler(const AVFrame* frame, int channels, int rate)
{
    AVChannelLayout output;
    av_channel_layout_default(&output, channels);
    AVChannelLayout input;
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&input, frame->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&input, &frame->ch_layout);
    SwrContext* raw = nullptr;
    const int made = swr_alloc_set_opts2(&raw, &output, AV_SAMPLE_FMT_FLT, rate, &input, AVSampleFormat(frame->format),
                                         frame->sample_rate, 0, nullptr);
    ResamplePointer resampler(raw);
    av_channel_layout_uninit(&input);
    if (made < 0 || swr_init(resampler.get()) < 0)
        return nullptr;
    return resampler;
}

// `count` samples of `input` converted by `resampler` into interleaved float with `channels`
// channels. With no input, what the resampler still holds: it keeps some samples back to
// filter the next block with, and gives them up only when asked at the end.
inline std::vector<float> resample(SwrContext* resampler, const uint8_t* const* input, int count, int channels)
{
    const int capacity = std::max(swr_get_out_samples(resampler, count), 0);
    std::vector<float> converted(std::size_t(capacity) * std::size_t(channels));
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(converted.data())};
    const int frames = swr_convert(resampler, out, capacity, const_cast<const uint8_t**>(input), count);
    converted.resize(std::size_t(std::max(frames, 0)) * std::size_t(channels));
    return converted;
}

} // namespace pelmot::media
