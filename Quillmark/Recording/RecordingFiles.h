#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "CaptureKit/CaptureError.h"
#include "CaptureKit/CaptureSettings.h"
#include "RecordingKit/RecordingOptions.h"

#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace pelmot {

class SettingsStore;

// What a recording asks of the recorder and where its files go, derived from the settings each
// time they are needed; nothing is kept.
namespace RecordingFiles {

// A GIF is recorded without sound and at no fewer than 15 frames a second, so that the GIF's own
// frame rate can be sampled from it.
RecordingOptions recordingOptions(const CaptureSettings& settings, bool gif);

// Where a recording's file goes.
struct Destination {
    QString path;
    // Why the save folder the settings name cannot be used: the file then goes to the private media
    // folder, and the user is told this.
    std::optional<CaptureError> refused;
    // The private media folder, for a file in the save folder, whose disk may run full on the way;
    // empty when the file goes to the media folder already or that cannot be used.
    QString overflowFolder;
};

// A fresh hidden ".Pelmot-<uuid>.mp4" in the folder the GIF goes to, where a GIF's video waits
// for its conversion: on disk, since a long recording overflows a folder kept in memory. Nothing
// is created. The alert text when neither that folder nor the private media folder can be used.
std::expected<Destination, CaptureError> temporaryRecordingURL(const CaptureSettings& settings);

// What the next start calls the GIF's video `temporary` should the process end before the GIF is
// made: the name the template gives the recording now, its counter not moved on, as a video in
// the same folder.
QString recoveryURL(const QString& temporary, const CaptureSettings& settings, const std::optional<AppMetadata>& source);

// The file a finished recording gets: in the save folder when the recording is saved, else in the
// private media folder, which also takes it when the save folder cannot be used; named from the
// template (type "Recording") or, when the settings ask, by the user; the first free name there.
// Nothing when the user cancelled the name prompt. Creates no file. A save folder that already
// refused the recording (`refused`) is not tried again.
std::expected<std::optional<Destination>, CaptureError>
destinationURL(const QString& ext, SettingsStore& settings, const std::optional<AppMetadata>& source,
               const std::function<std::optional<QString>(const QString&)>& askName,
               const std::optional<CaptureError>& refused = std::nullopt);

// A recording's video under a name of its own.
struct KeptVideo {
    QString path;
    // Holds the file ours (FileClaims) until the history lists it; release it then.
    QString claim;
};
// Moves the finished `video` to the first free "baseName.mp4" in `folder`, claiming that name
// first, so that no file that appears there meanwhile is replaced and a crash before the history
// lists the video still leaves it found at the next start. Why not, when it stays where it was.
std::expected<KeptVideo, QString> keepVideo(const QString& video, const QString& folder, const QString& baseName);

} // namespace RecordingFiles

} // namespace pelmot
