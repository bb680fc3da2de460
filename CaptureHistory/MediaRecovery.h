#pragma once

#include "CaptureHistory/CaptureMedia.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pelmot {

// Puts the media folder right after a run that was killed in the middle of a capture, so that
// every capture that was finished shows in the history and nothing half-made stays behind.
namespace MediaRecovery {

// A capture's file name is claimed as an empty file before its image is written beside it under
// a temporary name and renamed over it. An image that was written whole replaces its empty
// claim; any other temporary file and any claim left empty is removed. Items a running process
// still has marked as being written (`platform::markBeingWritten`) are left alone. Returns the
// paths of the captures it completed.
QStringList finishInterruptedCaptures(const QString& mediaFolder);

// Capture files in `mediaFolder` that `indexed` does not name and that were finished no earlier
// than the index was last saved (`indexSaved`, nothing when there is no index), or that were
// just `completed`: the ones a kill between writing the file and saving the index left out. A
// file written in the same clock tick as the index save counts as newer, since the file system's
// coarse clock cannot tell them apart and losing a capture is worse than showing one again.
// Files removed from the history on purpose are older than the index saved after their removal
// and stay out. Dated as the history dates them.
QList<CaptureMedia> unindexedCaptures(const QString& mediaFolder, const QList<CaptureMedia>& indexed,
                                      const std::optional<QDateTime>& indexSaved, const QStringList& completed = {});

// The date the history gives a capture file `name` in the open `folder` (or AT_FDCWD): its birth
// where the file system records one, else its last change, which for a file written once is the
// same moment; `fallback` when the file cannot be asked.
QDateTime creationDate(int folder, const char* name, const QDateTime& fallback);

// Whether `bytes` hold a whole PNG or JPEG file, judged by the marks the formats put at both ends.
bool isWholeImage(const QByteArray& bytes);

} // namespace MediaRecovery

} // namespace pelmot
