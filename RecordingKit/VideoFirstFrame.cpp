#include "RecordingKit/VideoFirstFrame.h"

#include "RecordingKit/MediaInput.h"
#include "RecordingKit/PictureDecoder.h"
#include "RecordingKit/PictureTurn.h"

namespace pelmot {

namespace {

// A file that never yields a picture (all audio up front, a broken stream) is given up on after
// this many packets rather than read to its end.
constexpr int packetLimit = 2000;

} // namespace

std::optional<QImage> videoFirstFrame(const QString& path, QSize bounds) { return videoFrame(path, bounds, 0); }

std::optional<QImage> videoFrame(const QString& path, QSize bounds, double seconds)
{
    auto input = MediaInput::open(path, MediaInput::Decoding::firstPictures);
    if (!input)
        return std::nullopt;
    AVStream* stream = input->firstVideoStream();
    if (!stream)
        return std::nullopt;
    auto decoder = PictureDecoder::open(stream, MediaInput::Decoding::firstPictures);
    if (!decoder)
        return std::nullopt;

    // Pictures are fitted as players show them, turned by the track's matrix, and decoded as stored.
    const PictureTurn turn{MediaInput::clockwiseRotation(stream)};
    QImage picture;
    // The first picture handed on is the one shown at the time, or the last of a shorter video.
    decoder->decodeFrom(*input, seconds, [&](const AVFrame& frame, double) {
        picture = decoder->image(frame, turn.storedSizeFitting(QSize(frame.width, frame.height), bounds));
        return false;
    }, packetLimit);
    if (picture.isNull())
        return std::nullopt;
    return turn.applied(picture);
}

} // namespace pelmot
