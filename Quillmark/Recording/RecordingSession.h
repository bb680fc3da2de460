#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "Platform/Geometry.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>

namespace pelmot {

class CaptureCoordinator;

// One screen recording from its start to its file, as the coordinator and the tray drive it.
// The recording interface implements it; until then no recording can start.
class RecordingSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isRunning() const = 0;
    virtual bool isPaused() const = 0;
    // Recorded seconds, pauses excluded; nothing before the recorder exists.
    virtual std::optional<double> elapsed() const = 0;

    // True when the recording is under way; false when cancelled or unable to start.
    virtual QCoro::Task<bool> start() = 0;
    virtual QCoro::Task<void> stop() = 0;
    virtual void togglePause() = 0;
    virtual QCoro::Task<void> cancel() = 0;
    virtual QCoro::Task<void> restart() = 0;
};

} // namespace pelmot
