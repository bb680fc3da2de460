#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "CaptureKit/CaptureError.h"
#include "CaptureKit/CaptureSettings.h"
#include "RecordingKit/RecordingOptions.h"

#include <QString>
#include <QUrl>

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

// A fresh hidden ".Pelmot-<uuid>.mp4" in the folder the GIF goes to, where a GIF's video waits
// for its conversion: on disk, since a long recording overflows a folder kept in memory. Nothing
// is created. The alert text when that folder cannot be used.
std::expected<QString, CaptureError> temporaryRecordingURL(const CaptureSettings& settings);

// What the next start calls the GIF's video `temporary` should the process end before the GIF is
// made: the name the template gives the recording now, its counter not moved on, as a video in
// the same folder.
QString recoveryURL(const QString& temporary, const CaptureSettings& settings, const std::optional<AppMetadata>& source);

// The file a finished recording gets: in the save folder when the recording is saved, else in the
// private media folder; named from the template (type "Recording") or, when the settings ask,
// by the user; the first free name there. Nothing when the user cancelled the name prompt.
// Creates no file.
std::expected<std::optional<QUrl>, CaptureError>
destinationURL(const QString& ext, SettingsStore& settings, const std::optional<AppMetadata>& source,
               const std::function<std::optional<QString>(const QString&)>& askName);

} // namespace RecordingFiles

} // namespace pelmot
