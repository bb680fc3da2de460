#pragma once

namespace pelmot {

// A part of a media file, in seconds of the file's own time.
struct MediaTimeRange {
    double start = 0;
    double duration = 0;
    double end() const { return start + duration; }
};

} // namespace pelmot
