#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "Platform/Geometry.h"
#include "Quillmark/Shared/ClearedAreas.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace pelmot {

class RecordingSession;
class SettingsStore;
struct FeedbackServices;

// What a recording session reaches in whoever started it (the capture coordinator in the
// application): the settings and feedback it uses, and where it reports its end. The callbacks are
// called only while `owner` lives.
struct RecordingHost {
    QPointer<QObject> owner;
    std::function<SettingsStore&()> settings;
    std::function<FeedbackServices&()> services;
    // The end of the session, with its file or with nothing.
    std::function<void(RecordingSession&, std::optional<CaptureMedia> result)> recordingEnded;
    // A new video recording that the settings may want transcribed.
    std::function<void(const CaptureMedia&)> transcribeAfterRecording;
    // The user restarted the session, which has cancelled itself.
    std::function<void(Rect area, bool gif, std::optional<AppMetadata> source)> restartRecording;
    // Hides the floating windows of the application's that stand over `area` (global points) or
    // come there, cards and pins, which nothing else would keep out of the video, until the
    // returned holds go.
    std::function<std::vector<ClearedAreas::Hold>(const Rect& area)> keepPanelsOutOf;

    bool alive() const { return !owner.isNull(); }
};

} // namespace pelmot
