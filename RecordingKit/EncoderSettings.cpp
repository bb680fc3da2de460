#include "RecordingKit/EncoderSettings.h"

#include <algorithm>
#include <cmath>

namespace pelmot::EncoderSettings {

namespace {
// Below this even a still screen smears text when it finally moves.
constexpr int64_t minimumBitRate = 500000;
} // namespace

VideoEncoderSettings video(RecordingOptions::Codec codec, int64_t width, int64_t height, int64_t fps,
                           double bitsPerPixel)
{
    const int64_t f = std::max<int64_t>(1, fps);
    // Frame rates scale the rate with the square root of their ratio to 30: doubling the frames
    // adds far less than twice the information on a screen.
    const double rate = double(width * height) * (std::sqrt(double(f) / 30.0) * 30.0) * bitsPerPixel;

    VideoEncoderSettings settings;
    settings.codec = codec;
    settings.width = width;
    settings.height = height;
    settings.averageBitRate = std::max(int64_t(rate), minimumBitRate);
    // A still recording averages well under a picture a second. An encoder told no rate takes its
    // time base's, 90 000 a second, and spends a few bits on each picture: a grey one.
    settings.expectedSourceFrameRate = f;
    settings.maxKeyFrameInterval = 2 * f;
    if (codec == RecordingOptions::Codec::h264)
        settings.profileLevel = VideoEncoderSettings::Profile::h264High;
    return settings;
}

AudioEncoderSettings aac(int64_t channels)
{
    AudioEncoderSettings settings;
    settings.format = AudioEncoderSettings::Format::aac;
    settings.channels = channels;
    settings.bitRate = channels == 1 ? 96000 : 160000;
    return settings;
}

AudioEncoderSettings pcm(int64_t channels)
{
    AudioEncoderSettings settings;
    settings.format = AudioEncoderSettings::Format::linearPCM;
    settings.channels = channels;
    settings.linearPCMBitDepth = 32;
    settings.linearPCMIsFloat = true;
    return settings;
}

} // namespace pelmot::EncoderSettings
