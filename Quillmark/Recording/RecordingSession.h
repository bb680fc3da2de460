#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "Platform/Geometry.h"
#include "RecordingKit/ArmedSound.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>
#include <optional>
#include <utility>

namespace pelmot {

// One screen recording from its start to its file, as the coordinator and the tray drive it.
//
// Sessions are shared: the coordinator holds the running one, and a session keeps itself alive
// (`shared_from_this`) for as long as one of its own operations is under way, so that a session
// which ends in the middle of its `stop` or `restart` is not deleted under its feet. Make them with
// `make`, which deletes them on the event loop once the last holder lets go.
class RecordingSession : public QObject, public std::enable_shared_from_this<RecordingSession> {
    Q_OBJECT
public:
    using QObject::QObject;

    template <typename Session, typename... Args>
    static std::shared_ptr<Session> make(Args&&... args)
    {
        return std::shared_ptr<Session>(new Session(std::forward<Args>(args)...),
                                        [](Session* session) { session->deleteLater(); });
    }

    virtual bool isRunning() const = 0;
    virtual bool isPaused() const = 0;
    // The camera bubble is shown.
    virtual bool cameraOn() const = 0;
    // The recording becomes an animated GIF; fixed for the session's life.
    virtual bool gif() const = 0;
    // Recorded seconds, pauses excluded; nothing before the recorder exists.
    virtual std::optional<double> elapsed() const = 0;

    // Runs the countdown and starts the recorder: true when the recording is under way, false when
    // it was cancelled or could not start. The end is reported to the host's
    // `recordingEnded`, a restart through its `restartRecording`. `armed` is the sound armed while
    // the area was chosen, if any; the recording records it when it asks for the same sources.
    virtual QCoro::Task<bool> start(std::unique_ptr<ArmedSound> armed) = 0;
    // Does nothing once finished or while there is no recorder yet (during the countdown).
    virtual QCoro::Task<void> stop() = 0;
    virtual void togglePause() = 0;
    virtual QCoro::Task<void> cancel() = 0;
    virtual QCoro::Task<void> restart() = 0;
    // Ends the session because the application ends: a running recording is stopped and its file
    // handed over as it is, with nothing asked, converted or opened; one not yet recording is
    // cancelled. Returns once the file is handed over.
    virtual QCoro::Task<void> stopForQuit() { return isRunning() ? stop() : cancel(); }
    // Shows the camera bubble when none is shown, else closes it.
    virtual void toggleCamera() = 0;

signals:
    // Each is emitted only when the value really changes.
    void isRunningChanged(bool running);
    void isPausedChanged(bool paused);
    void cameraOnChanged(bool on);
    void startDateChanged();
};

} // namespace pelmot
