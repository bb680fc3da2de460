/*
 * Opens a media file once and gathers its picture size, length, frame rate and number of audio
 * streams, or returns the defaults when it cannot be opened or has no video.
 */
#include "RecordingKit/VideoSourceInfo.h"

#include "RecordingKit/MediaInput.h"
#include "RecordingKit/VideoInfo.h"

namespace pelmot {

VideoSourceInfo VideoSourceInfo::load(const QString& path)
{
    VideoSourceInfo info;
    const auto input = MediaInput::open(path);
    const AVStream* video = input ? input->firstVideoStream() : nullptr;
    // A file with sound alone ends here too, with audioTracks still 0.
    if (!video)
        return info;
    info.pixelSize = VideoInfo::pixelSizeOf(*input);
    info.duration = VideoInfo::durationOf(*input);
    info.fps = MediaInput::frameRate(video);
    info.audioTracks = static_cast<int64_t>(input->audioStreams().size());
    return info;
}

} // namespace pelmot
