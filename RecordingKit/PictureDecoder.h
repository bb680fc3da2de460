#pragma once

// Internal to RecordingKit: carries the codec library's types.

#include "RecordingKit/FFmpegPointers.h"
#include "RecordingKit/MediaInput.h"
#include "RecordingKit/PictureScaler.h"

#include <QImage>
#include <QSize>

#include <functional>
#include <memory>

namespace pelmot {

// Turns the packets of one picture track into pictures the rest of the engine can draw with.
class PictureDecoder {
public:
    // None when the track's codec cannot be decoded.
    static std::unique_ptr<PictureDecoder> open(const AVStream* stream,
                                                MediaInput::Decoding decoding = MediaInput::Decoding::wholeStream);

    // Hands each picture the packet completes to `take` with its time in seconds; a null packet
    // drains the decoder at the end. A damaged packet costs its pictures, not the caller's work.
    // False as soon as `take` answers false.
    bool decode(const AVPacket* packet, const std::function<bool(const AVFrame&, double)>& take);
    // The picture in 32-bit pixels, scaled to `size` (its own size when `size` is empty), its colours
    // read as the frame is tagged.
    QImage image(const AVFrame& frame, QSize size = {});

private:
    PictureDecoder(media::CodecPointer codec, AVRational timeBase);
    media::CodecPointer m_codec;
    AVRational m_timeBase;
    PictureScaler m_scaler;
    media::FramePointer m_frame;
};

} // namespace pelmot
