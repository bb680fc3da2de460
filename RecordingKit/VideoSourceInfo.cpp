#include "RecordingKit/VideoSourceInfo.h"

#include "RecordingKit/MediaInput.h"
#include "RecordingKit/VideoInfo.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace pelmot {

VideoSourceInfo VideoSourceInfo::load(const QString& path)
{
    VideoSourceInfo info;
    if (auto input = MediaInput::open(path)) {
        info.pixelSize = VideoInfo::pixelSize(*input);
        info.duration = VideoInfo::duration(*input);
        if (const AVStream* video = input->firstVideoStream()) {
            const double rate = av_q2d(video->avg_frame_rate.num > 0 ? video->avg_frame_rate : video->r_frame_rate);
            if (rate > 0)
                info.fps = rate;
        }
        info.audioTracks = static_cast<int64_t>(input->audioStreams().size());
    }
    return info;
}

} // namespace pelmot
