#include "RecordingKit/VideoSourceInfo.h"

#include "Localization/L10n.h"
#include "RecordingKit/MediaInput.h"
#include "RecordingKit/VideoInfo.h"

#include <QFileInfo>

namespace pelmot {

VideoSourceInfo VideoSourceInfo::load(const QString& path)
{
    VideoSourceInfo info;
    auto input = MediaInput::open(path);
    if (!input) {
        info.error = input.error();
        return info;
    }
    const AVStream* video = input->firstVideoStream();
    if (!video) {
        info.error = L("Can’t read the video %@.", QFileInfo(path).fileName());
        return info;
    }
    info.pixelSize = VideoInfo::pixelSizeOf(*input);
    info.duration = VideoInfo::durationOf(*input);
    info.fps = MediaInput::frameRate(video);
    info.audioTracks = static_cast<int64_t>(input->audioStreams().size());
    return info;
}

} // namespace pelmot
