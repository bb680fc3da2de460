#pragma once

#include "CaptureHistory/CaptureMedia.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pelmot {

// Puts right what a run that was killed in the middle of a capture or a recording left of its own
// work, so that every capture that was finished shows in the history and nothing half-made stays
// behind. Only the private media folder and the files this program claimed (FileClaims) count as
// its own; nothing else is ever removed, changed or listed, whatever its name or date.
namespace MediaRecovery {

// Makes the video at `path` playable in place out of what can be read of it, with an index;
// leaves the file as it was and returns false when nothing could be made of it. The history has
// no means to read video itself, so whoever can passes this in.
using VideoRepair = std::function<bool(const QString& path)>;
// Writes the recording at `source` as the new file `destination` with all its sound tracks mixed
// into one track of `channels` channels; false, with nothing made, when it cannot. Whoever can
// passes this in too.
using SoundMix = std::function<bool(const QString& source, const QString& destination, int channels)>;
// What recovery did to a recording that the user should hear of.
enum class Outcome { kept, removed };
// Told that, in the user's words.
using Report = std::function<void(Outcome outcome, const QString& message)>;

// A capture's file name is claimed as an empty file before its image is written beside it under
// a temporary name and renamed over it. In the private media folder, where every file is ours,
// an image that was written whole replaces its empty claim, and any other temporary file and any
// claim left empty is removed. Items a running process still has marked as being written
// (`platform::markBeingWritten`) are left alone. Returns the paths of the captures it completed.
QStringList finishInterruptedCaptures(const QString& mediaFolder);

// Settles every file a run claimed and never released (FileClaims), wherever it is, by what its
// claim says it was for: a capture is completed from its whole temporary image (a claimed atomic
// write's temporary file naming it) or removed while still empty; a recording is made playable
// (settleRecording); a writer's scratch file is made visible under the name its claim says it was
// meant to have (the first free variant of it) and settled, or removed when nothing can be made
// of it; the temporary file of a save cut short at its rename takes the place it was written for
// when it is whole and nothing newer is there. What was being made from another file that is
// still there (an export, a mix, a copy) is removed, except a GIF made from a recording we
// claimed, which takes the recording's place once whole. A recording whose claim says its sound
// tracks were to be mixed is, once settled, mixed into its place with `mix`, as its stop would have
// done; kept with its tracks apart when the mix fails. A claimed path that now holds another
// file, or one a running process still writes, is left alone; a file no claim names is never
// touched, whatever its name. Returns the paths of the captures that are now whole.
QStringList finishClaimedFiles(const VideoRepair& repair, const Report& report = {}, const SoundMix& mix = {});

// The writers' hidden scratch files (".Pelmot-<id>.<ext>") that a process that is gone left in
// the private media folder, where every file is ours: a recording may hold the only copy, so it is
// made visible beside it under the same name without the dot and settled (settleRecording); so is
// a whole GIF, whose export ended just before its last rename; any other is removed. Then the
// visible recordings there that a process ended before they were finished (they are not whole,
// see isWholeVideo, and nobody writes them), each settled. Returns the paths of the recordings
// that are now whole.
QStringList finishInterruptedRecordings(const QString& mediaFolder, const VideoRepair& repair,
                                        const Report& report = {});

// Makes the recording of ours at `path`, which no process writes any more, whole if it is not: a
// fragmented file is cut back in place to its last whole fragment, needing no room for a copy; a
// file that holds no sample at all is removed; any other goes to `repair` and is kept as it was
// when that fails. Whether the file is now whole; what was cut or removed is reported.
bool settleRecording(const QString& path, const VideoRepair& repair, const Report& report = {});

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

// Whether `bytes` hold a whole PNG, JPEG or GIF file, judged by the marks the formats put at both
// ends.
bool isWholeImage(const QByteArray& bytes);

// Whether the MP4 or QuickTime file at `path` can be played as it is (VideoBoxes::isPlayable): its
// top-level boxes fill the file exactly, one of them is the index ("moov"), and it holds samples,
// in fragments that are each complete where it is fragmented.
bool isWholeVideo(const QString& path);

// Whether the capture file at `path` can be shown: a picture whose header an image reader
// understands, or a whole video (isWholeVideo).
bool isReadableCapture(const QString& path);

} // namespace MediaRecovery

} // namespace pelmot
