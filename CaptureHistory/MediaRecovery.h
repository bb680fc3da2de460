#pragma once

#include "CaptureHistory/CaptureMedia.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pelmot {

// Puts the media folder right after a run that was killed in the middle of a capture, so that
// every capture that was finished shows in the history and nothing half-made stays behind.
namespace MediaRecovery {

// Makes the video at `path` playable in place out of what can be read of it, with an index;
// leaves the file as it was and returns false when nothing could be made of it. The history has
// no means to read video itself, so whoever can passes this in.
using VideoRepair = std::function<bool(const QString& path)>;

// A capture's file name is claimed as an empty file before its image is written beside it under
// a temporary name and renamed over it. An image that was written whole replaces its empty
// claim; any other temporary file and any claim left empty is removed. Items a running process
// still has marked as being written (`platform::markBeingWritten`) are left alone. Returns the
// paths of the captures it completed.
// In a folder of the user's (`claimsSince` given), only empty claims changed since then are
// taken for ours and removed.
QStringList finishInterruptedCaptures(const QString& mediaFolder,
                                      const std::optional<QDateTime>& claimsSince = std::nullopt);

// Recordings in `folder` that a process ended before they were finished: no running process
// writes them and they lack a whole index (see isWholeVideo). Each is repaired with `repair`;
// what cannot be repaired stays as it was. A writer's hidden scratch file (".Pelmot-<id>.<ext>")
// left by a process that is gone is made visible beside it under the same name without the dot
// and repaired when it is a video, since it may hold the only copy of a recording, and removed
// otherwise. With `changedSince`, only visible videos changed since then are taken for ours.
// Returns the paths of the recordings that are now whole.
QStringList finishInterruptedRecordings(const QString& folder, const VideoRepair& repair,
                                        const std::optional<QDateTime>& changedSince = std::nullopt);

// Capture files in `mediaFolder` that `indexed` does not name and that were finished no earlier
// than the index was last saved (`indexSaved`, nothing when there is no index), or that were
// just `completed`: the ones a kill between writing the file and saving the index left out. A
// file written in the same clock tick as the index save counts as newer, since the file system's
// coarse clock cannot tell them apart and losing a capture is worse than showing one again.
// Files removed from the history on purpose are older than the index saved after their removal
// and stay out, and so do files that cannot be read (isReadableCapture). Dated as the history
// dates them.
QList<CaptureMedia> unindexedCaptures(const QString& mediaFolder, const QList<CaptureMedia>& indexed,
                                      const std::optional<QDateTime>& indexSaved, const QStringList& completed = {});

// Records for those of `paths` that `indexed` does not name and that can be read: what recovery
// completed or repaired in a folder of the user's, where other files are none of the history's
// business. Dated as the history dates them.
QList<CaptureMedia> recoveredCaptures(const QStringList& paths, const QList<CaptureMedia>& indexed);

// The date the history gives a capture file `name` in the open `folder` (or AT_FDCWD): its birth
// where the file system records one, else its last change, which for a file written once is the
// same moment; `fallback` when the file cannot be asked.
QDateTime creationDate(int folder, const char* name, const QDateTime& fallback);

// Whether `bytes` hold a whole PNG or JPEG file, judged by the marks the formats put at both ends.
bool isWholeImage(const QByteArray& bytes);

// Whether the MP4 or QuickTime file at `path` is whole: its top-level boxes fill the file
// exactly, one of them is the index ("moov"), and a fragmented file ends with its fragment
// index, which a writer adds only when it finishes.
bool isWholeVideo(const QString& path);

// Whether the capture file at `path` can be shown: a picture whose header an image reader
// understands, or a whole video (isWholeVideo).
bool isReadableCapture(const QString& path);

} // namespace MediaRecovery

} // namespace pelmot
