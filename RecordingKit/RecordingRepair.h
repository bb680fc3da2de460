#pragma once

#include <QString>

namespace pelmot {

// Makes the MP4 at `path`, cut short before its writer finished it, playable in place: every
// whole packet that can still be read is copied, unchanged, into a new file with an index, which
// then replaces it. False, with the file as it was, when no picture could be read or the new
// file could not be written.
bool repairRecording(const QString& path);

// Writes the recording at `source`, which a run ended before its stop and which is whole again,
// as the new file `destination` with its sound tracks mixed into one of `channels` channels, as its
// stop would have done; false, with nothing made, when the mix fails.
bool mixRecordingSound(const QString& source, const QString& destination, int channels);

// Cuts the fragmented recording at `path`, which a failed write left, back in place to its last
// whole fragment, so that it plays with no room needed for a copy. Whether it now plays; when
// not a single fragment was whole, the file is left for its writer to remove.
bool keepPlayablePart(const QString& path);

} // namespace pelmot
