#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "CaptureKit/AfterCaptureActions.h"
#include "Platform/Geometry.h"
#include "RecordingKit/ArmedSound.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace pelmot::platform {
class Defaults;
}

namespace pelmot {

class CaptureCoordinator;
class RecordingSession;
class SettingsStore;
struct CaptureServices;

// The coordinator's side of a screen recording's life: choosing the area, starting the session,
// stopping it from a record command, restarting it on the same area and handing its file to the
// after-capture actions.
class RecordingControl {
public:
    struct Context {
        CaptureCoordinator& coordinator;
        SettingsStore& settings;
        const CaptureServices& services;
        platform::Defaults& defaults;
        // The coordinator's busy flag, shared with the still-capture guard.
        bool& busy;
        // Told with the session when one starts and with nothing when it ends.
        std::function<void(RecordingSession*)>& onRecordingChange;
        std::function<void(const CaptureMedia&, const AfterCaptureActions&)> afterCapture;
    };

    explicit RecordingControl(Context context);

    RecordingSession* current() const { return m_recording.get(); }

    // A record command: stops the running recording, else lets the user choose an area and starts
    // one there, unless a capture workflow is busy.
    void toggle();
    // Remembers the area, publishes a new session and starts it with the sound armed while its area
    // was chosen (SoundArming), if any; returns once the start is over.
    QCoro::Task<> startRecording(Rect area, bool gif, std::optional<AppMetadata> source,
                                 std::unique_ptr<ArmedSound> armed = nullptr);
    void restart(Rect area, bool gif, std::optional<AppMetadata> source);
    void ended(RecordingSession& session, std::optional<CaptureMedia> result);
    // Ends the running recording because the application ends: its file is only listed, with none
    // of the after-recording actions. Returns once it is.
    QCoro::Task<> stopForQuit();

private:
    QCoro::Task<> chooseAndStart();
    void publish(std::shared_ptr<RecordingSession> session);

    Context m_context;
    std::shared_ptr<RecordingSession> m_recording;
    bool m_quitting = false;
};

} // namespace pelmot
