#pragma once

#include "RecordingKit/MediaTimeRange.h"
#include "RecordingKit/RecordingError.h"
#include "RecordingKit/RecordingOptions.h"

#include <QString>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <variant>

namespace pelmot {

// Rewrites one video file as a new MP4 file in one pass: cut to a time range, the video copied or
// encoded again, the audio copied, mixed down or dropped. The engine's one re-encoder.
namespace VideoTranscoder {

struct Passthrough {
    bool operator==(const Passthrough&) const = default;
};
// The size is the picture as shown; a source turned a quarter is encoded in its stored
// orientation and keeps its turn.
struct Reencode {
    RecordingOptions::Codec codec = RecordingOptions::Codec::h264;
    int64_t width = 0;
    int64_t height = 0;
    double bitsPerPixel = 0;
    bool operator==(const Reencode&) const = default;
};
using Video = std::variant<Passthrough, Reencode>;

// Every audio track mixed into one AAC track of `channels` channels.
struct Mix {
    int64_t channels = 2;
    bool operator==(const Mix&) const = default;
};
struct Drop {
    bool operator==(const Drop&) const = default;
};
// Each track its own AAC track, mono where the source is mono, stereo otherwise.
struct KeepTracks {
    bool operator==(const KeepTracks&) const = default;
};
using Audio = std::variant<Mix, Drop, KeepTracks>;

struct Request {
    std::optional<MediaTimeRange> timeRange;
    Video video = Passthrough{};
    Audio audio = KeepTracks{};
    // How far the video has been written, 0 to 1, ending at exactly 1 on success; called on the
    // transcoding thread.
    std::function<void(double)> progress;
    std::stop_token stop;
};

// Blocks until the file is written: call it off the main thread. The destination is replaced
// only by a complete file, and must not be the source; on failure nothing the call created is
// left behind.
std::expected<void, RecordingError> transcode(const QString& source, const QString& destination,
                                              const Request& request);

// The recording `source` with its pictures copied and every sound track mixed into one of
// `channels` channels, as the new file `destination`: how a recording of two sounds is finished,
// at its stop or, after a crash, at the next start.
std::expected<void, RecordingError> mixSound(const QString& source, const QString& destination, int channels);

} // namespace VideoTranscoder

} // namespace pelmot
