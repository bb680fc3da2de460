#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "CaptureHistory/MediaRecovery.h"
#include "CaptureKit/OptionEnumerations.h"
#include "Platform/PrivateFolders.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>

namespace pelmot {

// The application's private data folder and the history index kept in it. Nothing is held in
// memory between calls and no operation reports an error: the history is a convenience, and a
// failure must never stop a capture or the start of the application.
//
// A retention is the largest age in seconds a capture may reach, or nothing for no limit; an age
// equal to it still survives.
namespace HistoryPersistence {

// $XDG_DATA_HOME/Pelmot; not created.
QString folder();
// folder()/media, where captures go that the user did not save elsewhere.
QString mediaFolder();
// folder()/history.json.
QString indexPath();

// Creates the folder with its parents as 0700 and sets 0700 when it already existed. False when
// a link or a file stands in its place or it belongs to someone else: then nothing may be
// written into it or removed from it.
bool makePrivateFolder(const QString& path);
// The media folder, made private together with the data folder, or the error of the first of the
// two that failed its check.
std::expected<QString, platform::FolderError> privateMediaFolder();
// Makes the data folder and an existing media folder private and the index 0600; false when
// either folder failed its check.
bool secureFolders();

// Writes the list in its order as the index, atomically and 0600 from the first byte. When the
// list cannot be encoded the previous index stays.
void save(const QList<CaptureMedia>& media);

// How a recording that a run ended in the middle of is made playable, who hears what was done
// to one, how long, in seconds, a recording put back in the history lasts, and how the sound
// tracks of one that was to have them mixed are mixed.
struct RecoveryHelp {
    MediaRecovery::VideoRepair repairVideo;
    MediaRecovery::Report report;
    std::function<std::optional<double>(const QString& path)> videoDuration = {};
    MediaRecovery::SoundMix mixSound = {};
};

// The saved records, in file order, whose file still exists and that the retention still allows.
// An index that cannot be read or decoded gives an empty list and is first moved aside as
// "history.json.unreadable-<time>" so that the next save cannot destroy it. Before reading, what a
// crash in the middle of a capture, a recording or a save left is cleared up (MediaRecovery): in
// the media folder and through the claims, with `help`; nothing else in the user's folders is
// looked at. Captures this put right and readable captures of the media folder that the index
// lacks follow the saved records (every readable one when the index could not be read), and the
// index is then saved with them. Nothing is read or changed when a folder fails its check.
QList<CaptureMedia> load(std::optional<double> retention, const QDateTime& now, const RecoveryHelp& help = {});
QList<CaptureMedia> load(HistoryRetention retention, const QDateTime& now, const RecoveryHelp& help = {});

// Deletes the items directly inside the media folder that are older than the retention. Links
// are removed themselves, never followed, and nothing outside the media folder is touched.
void pruneMedia(std::optional<double> retention, const QDateTime& now);
void pruneMedia(HistoryRetention retention, const QDateTime& now);

} // namespace HistoryPersistence

} // namespace pelmot
