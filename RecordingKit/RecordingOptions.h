#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace pelmot {

// What one screen recording is asked to capture. Built by the recording interface for each
// recording and handed to the recorder's start; never stored.
struct RecordingOptions {
    enum class Codec { h264, hevc };

    int64_t fps = 30;
    Codec codec = Codec::h264;
    bool showsCursor = true;
    bool systemAudio = false;
    bool microphone = false;
    // The audio server's name of the input to record; none means the default input.
    std::optional<QString> microphoneDeviceID;
    bool monoAudio = false;
    bool separateAudioTracks = true;
    bool scaleRetinaTo1x = false;
    // Upper bound for the longer side of the encoded picture, in pixels; 0 or less switches every
    // bound off, the codec's own included.
    std::optional<int64_t> maxResolution;
};

struct CodecInfo {
    static constexpr std::array<RecordingOptions::Codec, 2> allCases{RecordingOptions::Codec::h264,
                                                                     RecordingOptions::Codec::hevc};
    static QString rawValue(RecordingOptions::Codec codec);
    // Exactly "h264" or "hevc"; anything else, other letter case included, is no codec.
    static std::optional<RecordingOptions::Codec> fromRawValue(const QString& raw);
    // The display name, not looked up: it is a product name in every language.
    static QString title(RecordingOptions::Codec codec);
    // The codec's own bound for the longer side of a picture, in pixels.
    static int64_t longestSide(RecordingOptions::Codec codec);
    // H.264 while it can carry a picture whose longer side is `side`, HEVC past that.
    static RecordingOptions::Codec fitting(int64_t side);
};

} // namespace pelmot
