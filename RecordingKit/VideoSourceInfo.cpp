#include "RecordingKit/VideoSourceInfo.h"

#include "RecordingKit/MediaInput.h"
#include "RecordingKit/VideoInfo.h"

namespace pelmot {

VideoSourceInfo VideoSourceInfo::load(const QString& path)
{
    VideoSourceInfo info;
    if (auto input = MediaInput::open(path)) {
        info.pixelSize = VideoInfo::pixelSizeOf(*input);
        info.duration = VideoInfo::durationOf(*input);
        if (const AVStream* video = input->firstVideoStream())
            info.fps = MediaInput::frameRate(video);
        info.audioTracks = static_cast<int64_t>(input->audioStreams().size());
    }
    return info;
}

} // namespace pelmot
