#pragma once

#include "RecordingKit/RecordingOptions.h"

#include <cstdint>
#include <optional>

namespace pelmot {

// The system's one set of encoding decisions, shared by the live recorder and by re-encoding.
// The records name what the file writer must produce; they carry no library types, so that
// callers need none of the codec headers.
struct VideoEncoderSettings {
    enum class Profile { h264High };
    // Every file we write is tagged with these, so players never guess the colours.
    enum class ColorStandard { bt709 };

    RecordingOptions::Codec codec = RecordingOptions::Codec::h264;
    int64_t width = 0;
    int64_t height = 0;
    // The picture is fitted into the size keeping its aspect ratio.
    bool scaleResizeAspect = true;
    ColorStandard primaries = ColorStandard::bt709;
    ColorStandard transferFunction = ColorStandard::bt709;
    ColorStandard yCbCrMatrix = ColorStandard::bt709;
    int64_t averageBitRate = 0;
    int64_t expectedSourceFrameRate = 0;
    int64_t maxKeyFrameInterval = 0;
    // High profile with the level chosen by the encoder; none for HEVC.
    std::optional<Profile> profileLevel;
    bool operator==(const VideoEncoderSettings&) const = default;
};

struct AudioEncoderSettings {
    enum class Format { aac, linearPCM };

    Format format = Format::aac;
    int64_t sampleRate = 48000;
    int64_t channels = 2;
    // Compressed formats only.
    std::optional<int64_t> bitRate;
    // Linear PCM only: 32-bit float, interleaved, little-endian.
    std::optional<int64_t> linearPCMBitDepth;
    bool linearPCMIsFloat = false;
    bool linearPCMIsNonInterleaved = false;
    bool linearPCMIsBigEndian = false;
    bool operator==(const AudioEncoderSettings&) const = default;
};

namespace EncoderSettings {

VideoEncoderSettings video(RecordingOptions::Codec codec, int64_t width, int64_t height, int64_t fps,
                           double bitsPerPixel);
AudioEncoderSettings aac(int64_t channels);
AudioEncoderSettings pcm(int64_t channels);

} // namespace EncoderSettings
} // namespace pelmot
