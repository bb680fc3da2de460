#pragma once

// Internal to RecordingKit: carries the codec library's types.

#include "RecordingKit/FFmpegPointers.h"
#include "RecordingKit/MediaInput.h"
#include "RecordingKit/PictureScaler.h"

#include <QImage>
#include <QSize>

#include <climits>
#include <functional>
#include <memory>

namespace pelmot {

// Turns the packets of one picture track into pictures the rest of the engine can draw with, as
// they are shown from a time on. A picture lasts until the next one, so the one on screen at that
// time may have begun long before it, as on a still screen: it is handed on first, as shown from
// that time.
class PictureDecoder {
public:
    // Told each picture with the time it is shown from, in seconds; answers false to stop.
    using Take = std::function<bool(const AVFrame&, double)>;

    // None when the track's codec cannot be decoded.
    static std::unique_ptr<PictureDecoder> open(const AVStream* stream,
                                                MediaInput::Decoding decoding = MediaInput::Decoding::wholeStream);

    // Pictures are handed on from `seconds`, 0 until said otherwise. The packets must begin at the
    // key frame at or before it (MediaInput::seekBefore); what the decoder held of earlier ones,
    // also after the end was drained, is dropped.
    void startAt(double seconds);
    // Hands each picture the packet completes to `take`; a null packet drains the decoder at the end,
    // where a picture shown since before the start is handed on if no later one came. A damaged packet
    // costs its pictures, not the caller's work. False as soon as `take` answers false.
    bool decode(const AVPacket* packet, const Take& take);
    // Reads the track's pictures shown from `seconds` on out of `input`, until `take` answers false,
    // the file ends or `packetLimit` packets of any track were read. False when reading failed
    // or the file ended before the track's last picture.
    bool decodeFrom(MediaInput& input, double seconds, const Take& take, int packetLimit = INT_MAX);
    // The picture in 32-bit pixels, scaled to `size` (its own size when `size` is empty), its colours
    // read as the frame is tagged.
    QImage image(const AVFrame& frame, QSize size = {});

private:
    PictureDecoder(media::CodecPointer codec, const AVStream* stream);
    bool hand(const AVFrame& frame, double time, const Take& take);

    media::CodecPointer m_codec;
    const AVStream* m_stream;
    PictureScaler m_scaler;
    media::FramePointer m_frame;
    double m_start = 0;
    // The latest picture before the start, until a later one comes.
    media::FramePointer m_earlier;
};

} // namespace pelmot
