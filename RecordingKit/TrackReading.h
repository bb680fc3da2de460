#pragma once

// Internal to RecordingKit: what the track readers of a transcode share.

#include <QString>

namespace pelmot {

// The part of the source a transcode keeps, in the source's seconds; `offset` is the source time
// that becomes zero in the new file.
struct KeptSpan {
    double start = 0;
    double end = 0;
    double offset = 0;
};

// Why a track's reader stopped before the end of its track.
struct TrackReadFailure {
    // The file could not be read, as opposed to read but not converted.
    bool unreadable = false;
    QString detail;
};

} // namespace pelmot
